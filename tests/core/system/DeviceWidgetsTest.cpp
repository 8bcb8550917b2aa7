/*
 * Follows a USB device from its arrival or removal to the commands for its cards.
 * DeviceWidgets::isWorthShowing sorts out hubs and nameless devices, for which neither handler
 * returns a command. For the others, onConnected takes a symbol from the name and looks for a
 * mounted volume that the name mentions, whose used share becomes the card's value. onDisconnected
 * removes that card and posts a second one. The number passed to both goes into the card ids and
 * ties the two together.
 */
#include "core/system/DeviceWidgets.h"

#include "tests/core/system/SystemTestSupport.h"

#include <gtest/gtest.h>

using SystemTestSupport::sameCommands;

namespace {

// The id is made from the name, so two volumes called SANDISK share an id too and differ only in
// their space and the internal flag.
VolumeUsage volume(const std::string& name, std::int64_t total, std::int64_t available, bool internal = false)
{
    return VolumeUsage {.id = "uuid-" + name, .name = name, .total = total, .available = available,
                        .isInternal = internal};
}

} // namespace

TEST(DeviceWidgetsTest, WhichNamesAreWorthACard)
{
    struct Case {
        std::optional<std::string> name;
        bool worth;
    };
    // Case aside, a name counts as a hub when it is just "hub", has "hub" followed by a space, or
    // ends in that word. "Hubble Cam" fits none of these and gets its card.
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {"   \t ", false},
        {"\u00A0\u2003", false},       // no-break and em spaces are space separators
        {"Hub", false},
        {"hub", false},
        {"  HUB\t", false},            // blanks trimmed before the hub test
        {"4-Port USB 3.0 Hub", false},
        {"USB2.0 Hub Controller", false},
        {"USB3.0 Hub", false},
        {"Hubble Cam", true},
        {"GitHub Key", false},          // "hub " inside a word still counts
        {"Apple Internal Keyboard / Trackpad", true},
        {"\n", true},                   // line breaks are not blanks
        {"SanDisk Extreme 55AE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("(no name)"));
        EXPECT_EQ(DeviceWidgets::isWorthShowing(c.name), c.worth);
    }
}

TEST(DeviceWidgetsTest, SymbolFromTheFirstKeywordFound)
{
    struct Case {
        const char* name;
        const char* symbol;
    };
    // Keywords are tried in a fixed order, and their position in the name does not matter:
    // "Webcamera" contains "webcam" first, yet "camera" wins. "WEBCAM" does not contain "camera"
    // and so gets the webcam symbol. Adding or moving a keyword can therefore change names that
    // already matched another one. A name without a known keyword gets the plain cable connector.
    const Case cases[] = {
        {"Apple Internal Keyboard / Trackpad", "keyboard"},
        {"Apple Watch Magnetic Fast Charger Cable", "applewatch"},
        {"Gaming Mouse Controller", "computermouse"},
        {"USB Webcamera", "camera"},
        {"Logitech WEBCAM", "web.camera"},
        {"SSD Card Reader", "externaldrive"},
        {"Generic Card Reader", "sdcard"},
        {"iPhone", "iphone"},
        {"Magic Trackpad", "rectangle.and.hand.point.up.left"},
        {"Pixel 8", "smartphone"},
        {"Kindle", "book"},
        {"USB Audio CODEC", "speaker.wave.2"},
        {"Yubikey", "cable.connector"},
        {"", "cable.connector"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceWidgets::symbol(c.name), c.symbol);
    }
}

TEST(DeviceWidgetsTest, VolumeOfADeviceIsTheFirstExternalMatch)
{
    // Three of these names occur in "SanDisk Extreme 55AE". The internal flag rules out the first,
    // and list order settles between the other two.
    const std::vector<VolumeUsage> volumes = {
        volume("SANDISK", 100, 10, /*internal=*/true),
        volume("Backup", 100, 50),
        volume("SANDISK", 100, 60),
        volume("Extreme", 100, 70),
    };
    const auto found = DeviceWidgets::volume("SanDisk Extreme 55AE", volumes);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, volumes[2]); // not the internal one, and before "Extreme"

    EXPECT_EQ(DeviceWidgets::volume("backup", volumes), volumes[1]); // equal names, any case
    EXPECT_EQ(DeviceWidgets::volume("Keyboard", volumes), std::nullopt);
    EXPECT_EQ(DeviceWidgets::volume("Backup", {}), std::nullopt);
    // A volume without a name is no match for every device.
    EXPECT_EQ(DeviceWidgets::volume("Anything", {volume("", 100, 1)}), std::nullopt);
}

TEST(DeviceWidgetsTest, VolumeNamesMatchAsWholeWords)
{
    struct Case {
        const char* device;
        const char* volume;
        bool matches;
    };
    // A volume name must stand between separators or the ends of the device name: "backup" fits
    // inside "(Backup)", while "disk" in "SanDisk" follows a letter. It also needs a letter or
    // digit of its own. Without that rule the root volume "/" would match the lone slash in
    // "Keyboard / Trackpad" and put the Mac's own disk usage on the keyboard's card.
    const Case kCases[] = {
        {"Apple Internal Keyboard / Trackpad", "/", false}, // an unnamed root volume
        {"USB-C Hub / Card Reader", "/", false},
        {"Keyboard", "-", false},
        {"SanDisk Extreme", "disk", false},     // inside a longer word
        {"Intenso Stick", "stick", true},
        {"WD My Passport 25E2", "my passport", true},
        {"Samsung T7 (Backup)", "backup", true},  // punctuation bounds a word
        {"Stick", "Stick", true},
        {"C:/Drive", ":/", false},
        {"Lexar_64GB", "64gb", true},             // "_" separates words too
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.device) + " <- " + c.volume);
        EXPECT_EQ(DeviceWidgets::volume(c.device, {volume(c.volume, 100, 40)}).has_value(), c.matches);
    }
}

TEST(DeviceWidgetsTest, ConnectedCardShowsHowFullTheDeviceIs)
{
    struct Case {
        std::optional<double> used;
        std::optional<double> value;
    };
    // The value is held between 0 and 0.99, so a full device shows 0.99 and not 1.0. A share that
    // is not a number becomes 0.0, while a device without a volume has no value at all, which is
    // not the same as an empty one.
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {0.4, 0.4}, {1.0, 0.99}, {0.99, 0.99}, {-0.2, 0.0}, {std::nan(""), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used ? std::to_string(*c.used) : "no volume");
        const HUDWidget expected {.id = "usb-731", .kind = WidgetKind::transfer, .app = "system",
                                  .title = "Connected", .value = c.value,
                                  .from = Endpoint {"Magic Keyboard", "keyboard"},
                                  .to = Endpoint {"This Mac", "laptopcomputer"}, .ttl = 7.0};
        EXPECT_EQ(DeviceWidgets::connected("usb-731", "Magic Keyboard", "laptopcomputer", c.used, 7.0), expected);
    }
}

TEST(DeviceWidgetsTest, HostSymbolFollowsTheBattery)
{
    EXPECT_EQ(DeviceWidgets::hostSymbol(true), "laptopcomputer");
    EXPECT_EQ(DeviceWidgets::hostSymbol(false), "desktopcomputer");
}

TEST(DeviceWidgetsTest, NotificationsBecomeCommands)
{
    // 600 of 1000 bytes are available, so 400 are used and the connected card below carries 0.4.
    const std::vector<VolumeUsage> volumes = {volume("SANDISK", 1000, 600)};
    const HUDWidget connected {.id = "usb-731", .kind = WidgetKind::transfer, .app = "system",
                               .title = "Connected", .value = 0.4,
                               .from = Endpoint {"SanDisk Extreme", "externaldrive"},
                               .to = Endpoint {"This Mac", "desktopcomputer"}, .ttl = 7.0};
    const HUDWidget gone {.id = "usb-gone-731", .kind = WidgetKind::status, .app = "system",
                          .title = "SanDisk Extreme", .detail = "Disconnected", .symbol = "cable.connector.slash",
                          .tone = Tone::info, .ttl = 4.0};

    EXPECT_TRUE(sameCommands(DeviceWidgets::onConnected(731, "SanDisk Extreme", "desktopcomputer", volumes),
                             {Command::post(connected)}));
    // The "Disconnected" card has the id "usb-gone-731", so removing "usb-731" cannot take it away
    // as well.
    EXPECT_TRUE(sameCommands(DeviceWidgets::onDisconnected(731, "SanDisk Extreme"),
                             {Command::remove("usb-731"), Command::post(gone)}));

    // Hubs and nameless devices: nothing, neither on arrival nor on removal.
    for (const std::optional<std::string>& name : {std::optional<std::string>(), std::optional<std::string>("  "),
                                                   std::optional<std::string>("Hub"),
                                                   std::optional<std::string>("4-Port USB 3.0 Hub"),
                                                   std::optional<std::string>("USB2.0 Hub Controller")}) {
        SCOPED_TRACE(name.value_or("(no name)"));
        // Both handlers have to apply the same name test; otherwise a hub that never had a card
        // would still announce its removal.
        EXPECT_TRUE(DeviceWidgets::onConnected(5, name, "laptopcomputer", volumes).empty());
        EXPECT_TRUE(DeviceWidgets::onDisconnected(5, name).empty());
    }
}

// The connected card is posted at once and again after the repeat delay with a
// fresh volume list; a device pulled in between gets its "Disconnected" card
// first, and the delayed post then shows "Connected" once more for its linger.
TEST(DeviceWidgetsTest, DeviceThatComesAndGoesWithinTheRepeat)
{
    const std::string name = "SanDisk Extreme";
    auto at0 = DeviceWidgets::onConnected(9, name, "laptopcomputer", {}); // volume not mounted yet
    auto at1 = DeviceWidgets::onDisconnected(9, name);
    // The id is made from the number alone and the removal in between leaves no mark, so this call
    // returns the "usb-9" card again.
    auto at3 = DeviceWidgets::onConnected(9, name, "laptopcomputer", {volume("SanDisk", 1000, 250)});

    ASSERT_EQ(at0.size(), 1u);
    // Without a matching volume the value stays unset, and the first card shows the connection
    // alone.
    EXPECT_EQ(at0[0].as<Command::Post>()->widget.value, std::nullopt);
    ASSERT_EQ(at1.size(), 2u);
    EXPECT_EQ(at1[0], Command::remove("usb-9"));
    EXPECT_EQ(at1[1].as<Command::Post>()->widget.id, "usb-gone-9");
    ASSERT_EQ(at3.size(), 1u);
    const auto& repeat = at3[0].as<Command::Post>()->widget;
    EXPECT_EQ(repeat.id, "usb-9");
    EXPECT_EQ(repeat.title, "Connected");
    // 750 of 1000 bytes are used. 0.75 is exact in binary, so plain equality is enough.
    EXPECT_EQ(repeat.value, 0.75); // the volume mounted in the meantime is found
    EXPECT_EQ(repeat.ttl, DeviceWidgets::kConnectedLinger);
}
