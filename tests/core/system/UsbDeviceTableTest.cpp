/*
 * Checks how a table of USB devices turns a stream of records into connect and disconnect events.
 * Devices present at the start are entered silently with listed, later changes go through event,
 * and a removal is matched to its entry by device path. What was stored earlier fills in what the
 * removal record lacks, so the order of calls within a test matters.
 */
#include "core/system/UsbDeviceTable.h"

#include <gtest/gtest.h>

namespace {

using Kind = UsbDeviceTable::Event::Kind;

UsbDeviceRecord record(std::string action, std::string devpath, std::uint64_t id,
                       std::optional<std::string> name, bool rootHub = false)
{
    return {std::move(action), std::move(devpath), id, std::move(name), rootHub};
}

} // namespace

TEST(UsbDeviceTableTest, ListedDeviceIsSilentUntilRemoved)
{
    UsbDeviceTable table;
    table.listed(record("", "/devices/usb1/1-1", 5, "Magic Keyboard"));
    // The removal event carries no attributes any more: the kept name and id are used.
    const auto e = table.event(record("remove", "/devices/usb1/1-1", 0, std::nullopt));
    // The removal record says id 0 and has no name; 5 and the name can come only from the entry
    // made by listed, found through the same path.
    EXPECT_EQ(e, (UsbDeviceTable::Event {Kind::disconnected, 5, "Magic Keyboard"}));
    EXPECT_EQ(table.count(), 0u);
}

TEST(UsbDeviceTableTest, AddThenRemove)
{
    UsbDeviceTable table;
    EXPECT_EQ(table.event(record("add", "/d/2-1", 7, "Stick")), (UsbDeviceTable::Event {Kind::connected, 7, "Stick"}));
    // Further actions on a device that is already known announce nothing and leave its entry in
    // place, as the removal below still finds the name.
    EXPECT_EQ(table.event(record("bind", "/d/2-1", 7, "Stick")), std::nullopt);
    EXPECT_EQ(table.event(record("change", "/d/2-1", 7, "Stick")), std::nullopt);
    EXPECT_EQ(table.event(record("remove", "/d/2-1", 7, std::nullopt)),
              (UsbDeviceTable::Event {Kind::disconnected, 7, "Stick"}));
    // An unknown removal is announced with what it carries.
    EXPECT_EQ(table.event(record("remove", "/d/3-1", 9, "Other")),
              (UsbDeviceTable::Event {Kind::disconnected, 9, "Other"}));
}

TEST(UsbDeviceTableTest, RootHubsNeverShow)
{
    UsbDeviceTable table;
    table.listed(record("", "/d/usb1", 1, "xHCI Host Controller", true));
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.event(record("add", "/d/usb3", 1, "xHCI Host Controller", true)), std::nullopt);
    // An unknown removal is normally announced, but one flagged as a root hub stays silent even
    // though it carries a name.
    EXPECT_EQ(table.event(record("remove", "/d/usb3", 1, "xHCI Host Controller", true)), std::nullopt);
}

TEST(UsbDeviceTableTest, DeviceBehindVanishedControllerIsStillRemoved)
{
    // A dock with its own controller: the controller's removal may come first, so the
    // device's own removal finds no parent USB device and reads as a root hub.
    UsbDeviceTable table;
    table.listed(record("", "/d/usb3", 1, "xHCI Host Controller", true));
    table.listed(record("", "/d/usb3/3-1", 12, "Dock Ethernet"));
    EXPECT_EQ(table.event(record("add", "/d/usb3/3-2", 13, "Dock Card Reader")),
              (UsbDeviceTable::Event {Kind::connected, 13, "Dock Card Reader"}));
    // The root hub flag is set, yet the event is expected: a path the table knows outweighs the
    // flag. Testing the flag first would lose this removal and leave the entry behind.
    EXPECT_EQ(table.event(record("remove", "/d/usb3/3-1", 0, std::nullopt, true)),
              (UsbDeviceTable::Event {Kind::disconnected, 12, "Dock Ethernet"}));
    EXPECT_EQ(table.event(record("remove", "/d/usb3/3-2", 0, std::nullopt, true)),
              (UsbDeviceTable::Event {Kind::disconnected, 13, "Dock Card Reader"}));
    EXPECT_EQ(table.count(), 0u);
}

TEST(UsbDeviceTableTest, MemoryIsBounded)
{
    UsbDeviceTable table;
    // Each path is different, so no add replaces an earlier entry and the table is pushed 100
    // devices past its bound. Just the final size is checked, not which devices are kept.
    for (std::size_t i = 0; i < UsbDeviceTable::kMaxDevices + 100; ++i)
        (void)table.event(record("add", "/d/" + std::to_string(i), i, "Thing"));
    EXPECT_EQ(table.count(), UsbDeviceTable::kMaxDevices);
}
