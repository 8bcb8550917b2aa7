/*
 * Turns FileProgressSnapshot values into cards and checks their text, symbol and progress value.
 * CopyWidgets::verb reads the operation kind and CopyWidgets::name finds the file, and together
 * they form the title of a running card. CopyWidgets::widget adds a detail line and a value
 * between 0 and 1. CopyWidgets::finished works from the same kind of snapshot but chooses between
 * a "Done" card and a "Stopped" card by how far the operation got.
 */
#include "core/system/CopyWidgets.h"

#include "tests/core/system/SystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

FileProgressSnapshot copying()
{
    return FileProgressSnapshot {.kind = "NSProgressFileOperationKindCopying", .fileName = "Holiday.mov",
                                 .completedBytes = 1'500'000, .totalBytes = 3'000'000, .fraction = 0.5,
                                 .folderName = "Desktop"};
}

} // namespace

TEST(CopyWidgetsTest, VerbOfEveryKind)
{
    struct Case {
        std::optional<std::string> kind;
        // The flag at the end of a verb goes with naming the destination folder: copying and
        // moving have it, while a download leaves out even a known "Downloads".
        CopyWidgets::Verb verb;
    };
    const Case cases[] = {
        {"NSProgressFileOperationKindCopying", {"Copying", "doc.on.doc", true}},
        {"NSProgressFileOperationKindDuplicating", {"Duplicating", "doc.on.doc", true}},
        {"NSProgressFileOperationKindMoving", {"Moving", "folder", true}},
        {"NSProgressFileOperationKindDownloading", {"Downloading", "arrow.down.circle", false}},
        {"NSProgressFileOperationKindReceiving", {"Receiving", "arrow.down.circle", false}},
        {"NSProgressFileOperationKindUploading", {"Uploading", "arrow.up.circle", false}},
        {"NSProgressFileOperationKindDecompressing", {"Unpacking", "archivebox", false}},
        {"NSProgressFileOperationKindDecompressingAfterDownloading", {"Unpacking", "archivebox", false}},
        {"Copying", {"Copying", "doc.on.doc", true}},
        {std::nullopt, {"Working on", "gearshape", false}},
        {"", {"Working on", "gearshape", false}},
        {"NSProgressFileOperationKind", {"Working on", "gearshape", false}},
        {"NSProgressFileOperationKindRenamingItems", {"Renaming items", "gearshape", false}},
        {"FooBar", {"Foo bar", "gearshape", false}},
        {"ABC", {"A b c", "gearshape", false}},
        {"copying", {"copying", "gearshape", false}}, // kinds compare exactly
        {"\u00C9tat\u00DCber", {"\u00C9tat \u00FCber", "gearshape", false}},
        // Every occurrence goes, in one pass from the left.
        {"NSProgressFileOperationKindNSProgressFileOperationKindMoving", {"Moving", "folder", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.value_or("(no kind)"));
        EXPECT_EQ(CopyWidgets::verb(c.kind), c.verb);
    }
}

TEST(CopyWidgetsTest, NameFromTheFileOrTheDescription)
{
    struct Case {
        std::optional<std::string> fileName;
        std::optional<std::string> description;
        std::optional<std::string> name;
    };
    // A file name wins over the description. Otherwise the name is the text between the first
    // opening curly quote and the closing quote after it, so two quoted names give "A". Quotes
    // that are unclosed, reversed or have nothing between them give no name.
    const Case cases[] = {
        {"Holiday.mov", "Copying \u201COther\u201D", "Holiday.mov"},
        {"", "Preparing \u201CReport.pdf\u201D for you", "Report.pdf"},
        {std::nullopt, "Preparing \u201CReport.pdf\u201D for you", "Report.pdf"},
        {std::nullopt, "\u201CA\u201D and \u201CB\u201D", "A"},
        {std::nullopt, "Preparing \u201CReport.pdf for you", std::nullopt},
        {std::nullopt, "Preparing \u201C\u201D", std::nullopt},
        {std::nullopt, "Preparing \u201DReport.pdf\u201C", std::nullopt},
        {std::nullopt, "No quotes", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.value_or("(no description)"));
        EXPECT_EQ(CopyWidgets::name(FileProgressSnapshot {.fileName = c.fileName, .description = c.description}),
                  c.name);
    }
}

TEST(CopyWidgetsTest, RunningCard)
{
    // The whole card is compared, so a field not set here, such as the tone, must keep its
    // default.
    const HUDWidget expected {.id = "copy-1", .kind = WidgetKind::progress, .app = "system",
                              .title = "Copying \u201CHoliday.mov\u201D",
                              .detail = "1.5 MB of 3.0 MB \u00B7 to Desktop", .symbol = "doc.on.doc",
                              .value = 0.5, .compact = true, .ttl = 60.0};
    EXPECT_EQ(CopyWidgets::widget("copy-1", copying()), expected);

    struct Case {
        const char* name;
        FileProgressSnapshot snapshot;
        const char* title;
        const char* detail;
        const char* symbol;
        double value;
    };
    // Bytes appear in the detail only when both counts are known and the total is above zero;
    // otherwise a rounded percentage stands there, with 12.5 going up to "13%". The value prefers
    // the byte ratio, 250 / 1000 = 0.25 over a fraction of 0.9. It is held between 0 and 1, and a
    // fraction that is not a number counts as 0. Byte text is not held back: 1500 of 1000 reads
    // "1.5 kB of 1.0 kB" beside a value of 1.0.
    const Case cases[] = {
        {"name from the description",
         {.description = "Preparing \u201CReport.pdf\u201D for you", .fraction = 0.254, .folderName = "Desktop"},
         "Working on \u201CReport.pdf\u201D", "25%", "gearshape", 0.254},
        {"a download names no folder",
         {.kind = "NSProgressFileOperationKindDownloading", .fraction = 0.6666, .folderName = "Downloads"},
         "Downloading", "67%", "arrow.down.circle", 0.6666},
        {"empty folder name: no folder part",
         {.kind = "NSProgressFileOperationKindMoving", .fraction = 0.5}, "Moving", "50%", "folder", 0.5},
        {"0 of 0 bytes: the percent form",
         {.kind = "NSProgressFileOperationKindCopying", .completedBytes = 0, .totalBytes = 0, .fraction = 0.125,
          .folderName = "Music"},
         "Copying", "13% \u00B7 to Music", "doc.on.doc", 0.125},
        {"bytes only when both are known",
         {.kind = "NSProgressFileOperationKindCopying", .completedBytes = 10, .fraction = 0.3}, "Copying", "30%",
         "doc.on.doc", 0.3},
        {"the byte ratio wins over the fraction for the value",
         {.completedBytes = 250, .totalBytes = 1000, .fraction = 0.9}, "Working on", "250 bytes of 1.0 kB",
         "gearshape", 0.25},
        {"fraction above 1", {.fraction = 1.7}, "Working on", "100%", "gearshape", 1.0},
        {"negative fraction", {.fraction = -0.5}, "Working on", "0%", "gearshape", 0.0},
        {"fraction not a number", {.fraction = std::nan("")}, "Working on", "0%", "gearshape", 0.0},
        {"more bytes than the total", {.completedBytes = 1500, .totalBytes = 1000}, "Working on",
         "1.5 kB of 1.0 kB", "gearshape", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HUDWidget w = CopyWidgets::widget("copy-z", c.snapshot);
        EXPECT_EQ(w.title, c.title);
        EXPECT_EQ(w.detail, c.detail);
        EXPECT_EQ(w.symbol, c.symbol);
        // Exact comparison works for the row without a number too, because the value has become
        // 0.0; a NaN would not even equal itself.
        EXPECT_EQ(w.value, c.value);
    }
}

TEST(CopyWidgetsTest, FinishedCardIsDoneFromNinetyPercent)
{
    auto done = copying();
    // The fraction is still 0.5 from copying(), so the byte ratio alone carries this snapshot past
    // the 90 % mark.
    done.completedBytes = 2'850'000; // 95 %
    // The value goes to 1.0 although the bytes stand at 95 %. The id and the progress kind match
    // the running card, but no ttl is set, unlike the 60 of the running card and the 8 of the
    // stopped one.
    EXPECT_EQ(CopyWidgets::finished("copy-1", done),
              (HUDWidget {.id = "copy-1", .kind = WidgetKind::progress, .app = "system",
                          .title = "Copying \u201CHoliday.mov\u201D", .detail = "Done \u00B7 3.0 MB",
                          .symbol = "doc.on.doc", .value = 1.0, .compact = true}));

    // The choice is made on the unrounded fraction. 0.899 is below 0.9 and so counts as stopped,
    // yet the text rounds it to "at 90%".
    const FileProgressSnapshot stopped {.fileName = "Report.pdf", .fraction = 0.899};
    EXPECT_EQ(CopyWidgets::finished("copy-2", stopped),
              (HUDWidget {.id = "copy-2", .kind = WidgetKind::status, .app = "system",
                          .title = "Stopped \u201CReport.pdf\u201D", .detail = "at 90%",
                          .symbol = "exclamationmark.circle", .tone = Tone::warning, .compact = true, .ttl = 8.0}));

    struct Case {
        const char* name;
        FileProgressSnapshot snapshot;
        const char* title;
        const char* detail;
    };
    // The mark itself counts as done: 900 of 1000 is exactly 90 %. Bytes outrank the fraction in
    // this choice as well, so 1 of 1000 is stopped at 0.1 %, written "at 0%", despite a fraction
    // of 1.0. A stopped percentage is held at zero or above, so -3 does not show as "-300%".
    const Case cases[] = {
        {"exactly 90 % by bytes", {.completedBytes = 900, .totalBytes = 1000}, "Working on", "Done \u00B7 1.0 kB"},
        {"done without a total", {.kind = "NSProgressFileOperationKindDownloading", .fraction = 1.0}, "Downloading",
         "Done"},
        {"a total below 1 byte is not written", {.totalBytes = 0, .fraction = 0.95}, "Working on", "Done"},
        {"stopped without a name", {.fraction = 0.2}, "Stopped", "at 20%"},
        {"stopped below zero", {.fraction = -3}, "Stopped", "at 0%"},
        {"stopped when not a number", {.fraction = std::nan("")}, "Stopped", "at 0%"},
        {"bytes decide over the fraction", {.completedBytes = 1, .totalBytes = 1000, .fraction = 1.0}, "Stopped",
         "at 0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HUDWidget w = CopyWidgets::finished("copy-3", c.snapshot);
        EXPECT_EQ(w.title, c.title);
        EXPECT_EQ(w.detail, c.detail);
    }
}
