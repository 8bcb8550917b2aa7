/*
 * Checks how DeviceName turns raw device text into a short one-line name, and which of three
 * sources names a USB device.
 */
#include "core/system/DeviceName.h"

#include <gtest/gtest.h>

TEST(DeviceNameTest, Cleaned)
{
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // A run of blanks and control characters becomes a single space, and none is kept at either
    // end. A name made up of nothing else gives nullopt, so callers need no separate test for
    // blank text. A byte that is not valid UTF-8 is replaced by U+FFFD, which takes three bytes.
    const Case kCases[] = {
        {"Magic Keyboard", "Magic Keyboard"},
        {"  SanDisk\t\tExtreme \n", "SanDisk Extreme"},
        {"Evil\x1b[2J\x07Name", "Evil [2J Name"},
        {std::string("Nul\0Byte", 8), "Nul Byte"},
        {"\xC2\x85next line", "next line"}, // U+0085 is a control character
        {"Bad\xFFUTF", "Bad\xEF\xBF\xBDUTF"},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {"\x01\x02", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DeviceName::cleaned(c.in), c.out);
    }
}

TEST(DeviceNameTest, LongNamesAreCutOnACharacter)
{
    const std::string huge(10 * 1024, 'x');
    const auto cut = DeviceName::cleaned(huge);
    ASSERT_TRUE(cut);
    // The 3 allows for the ellipsis in UTF-8, which may come on top of kMaxBytes.
    EXPECT_LE(cut->size(), DeviceName::kMaxBytes + 3);
    EXPECT_TRUE(cut->ends_with("…"));

    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "é";
    const auto cutAccents = DeviceName::cleaned(accents);
    ASSERT_TRUE(cutAccents);
    EXPECT_EQ(cutAccents->size() % 2, 1u); // 2-byte characters and the 3-byte ellipsis: never half a character
}

TEST(DeviceNameTest, UsbNameOrder)
{
    EXPECT_EQ(DeviceName::usbName("Product", "Database", "Model"), "Product");
    EXPECT_EQ(DeviceName::usbName(std::nullopt, "Database", "Model"), "Database");
    EXPECT_EQ(DeviceName::usbName("  ", std::nullopt, "Model"), "Model"); // a blank product does not count
    EXPECT_EQ(DeviceName::usbName(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}
