/*
 * Turns a progress snapshot into the card for a running or an ended operation. The running and the
 * done card join the verb of the operation kind with the file name into one title, while a stopped
 * card uses only the file name. Which of the two ending cards appears depends on the raw progress
 * alone. Fractions are clamped to 0...1 before they become a percentage.
 */
#include "core/system/CopyWidgets.h"

#include "core/support/Utf8.h"
#include "core/system/ByteCount.h"

#include <array>
#include <cmath>
#include <string_view>

namespace CopyWidgets {

namespace {

constexpr std::string_view kKindPrefix = "NSProgressFileOperationKind";
constexpr std::string_view kOpenQuote = "\u201C";
constexpr std::string_view kCloseQuote = "\u201D";
constexpr std::string_view kSeparator = " \u00B7 ";

struct KnownVerb {
    std::string_view kind;
    std::string_view title;
    std::string_view symbol;
    bool goesToFolder;
};

// Matched against the whole kind after the prefix is removed; the last entry, with the empty kind,
// catches a missing kind and one that was nothing but the prefix.
constexpr std::array<KnownVerb, 9> kVerbs {{
    {"Copying", "Copying", "doc.on.doc", true},
    {"Duplicating", "Duplicating", "doc.on.doc", true},
    {"Moving", "Moving", "folder", true},
    {"Downloading", "Downloading", "arrow.down.circle", false},
    {"Receiving", "Receiving", "arrow.down.circle", false},
    {"Uploading", "Uploading", "arrow.up.circle", false},
    {"Decompressing", "Unpacking", "archivebox", false},
    {"DecompressingAfterDownloading", "Unpacking", "archivebox", false},
    {"", "Working on", "gearshape", false},
}};

std::string withoutPrefix(std::string text)
{
    // The search resumes where the text was erased, so a prefix that only forms when the two sides
    // join up is not removed.
    for (auto at = text.find(kKindPrefix); at != std::string::npos; at = text.find(kKindPrefix, at))
        text.erase(at, kKindPrefix.size());
    return text;
}

// "RenamingItems" -> "Renaming items".
std::string splitAtCapitals(const std::string& kind)
{
    std::string out;
    bool first = true;
    for (const auto& cluster : Utf8::graphemes(kind)) {
        // The first cluster keeps its case and gets no blank; after it each capital starts a new
        // word, so "PDFExport" gives "P d f export".
        if (first) {
            out += cluster;
            first = false;
            continue;
        }
        if (Utf8::isUppercase(cluster))
            out += ' ';
        out += Utf8::lowered(cluster);
    }
    return out;
}

// round(100 * fraction) with halves away from zero, for fractions already in 0...1.
std::string percentOf(double fraction)
{
    // 0.125 gives 12.5 and then "13%". The cast to int needs a finite value, so callers turn NaN
    // into 0 first.
    return std::to_string(static_cast<int>(std::round(100 * fraction))) + "%";
}

std::string titleOf(const Verb& verb, const std::optional<std::string>& fileName)
{
    if (!fileName)
        return verb.title;
    return verb.title + " " + std::string(kOpenQuote) + *fileName + std::string(kCloseQuote);
}

} // namespace

Verb verb(const std::optional<std::string>& kind)
{
    const std::string rest = withoutPrefix(kind.value_or(""));
    for (const auto& known : kVerbs) {
        if (known.kind == rest)
            return {std::string(known.title), std::string(known.symbol), known.goesToFolder};
    }
    return {splitAtCapitals(rest), "gearshape", false};
}

std::optional<std::string> name(const FileProgressSnapshot& snapshot)
{
    if (snapshot.fileName && !snapshot.fileName->empty())
        return snapshot.fileName;
    if (!snapshot.description)
        return std::nullopt;
    const std::string& text = *snapshot.description;
    const auto open = text.find(kOpenQuote);
    if (open == std::string::npos)
        return std::nullopt;
    // The quote takes several bytes in UTF-8, so the search for its partner starts after all of
    // them.
    const auto start = open + kOpenQuote.size();
    const auto close = text.find(kCloseQuote, start);
    if (close == std::string::npos || close == start)
        return std::nullopt;
    return text.substr(start, close - start);
}

HUDWidget widget(const std::string& id, const FileProgressSnapshot& snapshot)
{
    const Verb v = verb(snapshot.kind);

    std::string detail;
    // Byte counts need both numbers and a total of at least 1; an unknown, zero or negative total
    // falls back to the percentage.
    if (snapshot.completedBytes && snapshot.totalBytes && *snapshot.totalBytes >= 1) {
        detail = ByteCount::format(*snapshot.completedBytes) + " of " + ByteCount::format(*snapshot.totalBytes);
    } else {
        // The comparison is false for NaN and for negative values, and `fmin` caps the rest: 1.2
        // gives "100%".
        const double f = snapshot.fraction >= 0 ? std::fmin(snapshot.fraction, 1.0) : 0.0; // NaN gives 0
        detail = percentOf(f);
    }
    if (v.goesToFolder && !snapshot.folderName.empty())
        detail += std::string(kSeparator) + "to " + snapshot.folderName;

    return HUDWidget {
        .id = id,
        .kind = WidgetKind::progress,
        .app = "system",
        .title = titleOf(v, name(snapshot)),
        .detail = std::move(detail),
        .symbol = v.symbol,
        .value = snapshot.progress(),
        .compact = true,
        .ttl = kRunningLinger,
    };
}

HUDWidget finished(const std::string& id, const FileProgressSnapshot& snapshot)
{
    const double g = snapshot.rawProgress();
    const auto fileName = name(snapshot);
    // NaN fails this test too and ends as stopped at 0%. An operation that ended at 0.95 counts as
    // done and gets the value 1.0, not its last sample.
    if (g >= kDoneAt) {
        const Verb v = verb(snapshot.kind);
        std::string detail = "Done";
        if (snapshot.totalBytes && *snapshot.totalBytes >= 1)
            detail += std::string(kSeparator) + ByteCount::format(*snapshot.totalBytes);
        return HUDWidget {
            .id = id,
            .kind = WidgetKind::progress,
            .app = "system",
            .title = titleOf(v, fileName),
            .detail = std::move(detail),
            .symbol = v.symbol,
            .value = 1.0,
            .compact = true,
        };
    }
    // Below kDoneAt or NaN from here on: 0.456 reads "at 46%".
    const double reached = g >= 0 ? std::fmin(g, 1.0) : 0.0; // NaN gives 0
    return HUDWidget {
        .id = id,
        .kind = WidgetKind::status,
        .app = "system",
        .title = fileName ? "Stopped " + std::string(kOpenQuote) + *fileName + std::string(kCloseQuote)
                          : std::string("Stopped"),
        .detail = "at " + percentOf(reached),
        .symbol = "exclamationmark.circle",
        .tone = Tone::warning,
        .compact = true,
        .ttl = kStoppedLinger,
    };
}

} // namespace CopyWidgets
