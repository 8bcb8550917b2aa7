/*
 * Checks that the sheet's state tells its listeners about assignments and remembers the last app
 * chosen.
 */
#include "core/orb/SheetState.h"

#include <gtest/gtest.h>

TEST(SheetStateTest, EveryAssignmentIsAnnouncedAfterItIsStoredAndTheLastAppIsKept)
{
    SheetState sheet;
    EXPECT_FALSE(sheet.isOpen());
    EXPECT_EQ(sheet.sheetAnchor(), (SheetState::UnitPoint{0.5, 0.5}));

    std::vector<std::pair<bool, std::optional<std::string>>> seen;
    // The listener reads the sheet itself, so it would record old values if the signal came before
    // the store. Six assignments give six entries; the anchor's repeats the previous pair because
    // it changes neither value.
    const Connection c = sheet.changed.connect([&] { seen.emplace_back(sheet.isOpen(), sheet.selectedApp()); });
    sheet.setSelectedApp("org.Chat");
    sheet.setOpen(true);
    sheet.setOpen(true);
    sheet.setSelectedApp(std::nullopt);
    sheet.setOpen(false);
    sheet.setSheetAnchor({0.2, 0.8});
    const std::vector<std::pair<bool, std::optional<std::string>>> expected {
        {false, "org.Chat"}, {true, "org.Chat"}, {true, "org.Chat"}, {true, std::nullopt}, {false, std::nullopt},
        {false, std::nullopt}};
    EXPECT_EQ(seen, expected) << "also an assignment of the same value is announced";
    EXPECT_EQ(sheet.lastSelectedApp(), "org.Chat") << "clearing the app keeps the last one";
    EXPECT_EQ(sheet.sheetAnchor(), (SheetState::UnitPoint{0.2, 0.8}));
}
