/*
 * Checks how long a Signal's listeners live: connect returns a Connection, and the listener is
 * called by emit for as long as that Connection stands. The tests end connections by scope,
 * assignment, disconnect and reset, also in the middle of an emit, and count the calls that still
 * arrive.
 */
#include "core/support/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

TEST(SignalTest, AListenerHearsUntilItsConnectionGoes)
{
    Signal<int> signal;
    std::vector<int> heard;
    {
        const Connection connection = signal.connect([&](int v) { heard.push_back(v); });
        EXPECT_TRUE(signal.isConnected());
        signal.emit(1);
    }
    EXPECT_FALSE(signal.isConnected());
    signal.emit(2);
    EXPECT_EQ(heard, std::vector<int> {1});
}

TEST(SignalTest, MovingAConnectionKeepsTheListenerAndAssigningDropsTheOldOne)
{
    Signal<> signal;
    int first = 0;
    int second = 0;
    Connection a = signal.connect([&] { ++first; });
    Connection b = std::move(a);
    signal.emit();
    EXPECT_EQ(first, 1);

    // The new listener is connected before the assignment drops the old one, so `first` stays at 1
    // while `second` rises to 1.
    b = signal.connect([&] { ++second; }); // the first listener goes
    signal.emit();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    b.disconnect();
    b.disconnect(); // twice is harmless
    signal.emit();
    EXPECT_EQ(second, 1);
}

TEST(SignalTest, AListenerDisconnectedDuringAnEmitIsNotCalledAfterwards)
{
    // The owner of the second listener goes while the first one runs.
    Signal<> signal;
    int calls = 0;
    std::optional<Connection> doomed;
    // This listener must be connected first, so that it runs before the one it removes. It
    // captures `doomed` by reference because the optional is still empty here.
    const Connection first = signal.connect([&] { doomed.reset(); });
    doomed = signal.connect([&] { ++calls; });
    signal.emit();
    EXPECT_EQ(calls, 0);
}

TEST(SignalTest, AListenerAddedDuringAnEmitHearsTheNextOne)
{
    Signal<> signal;
    int late = 0;
    std::vector<Connection> added;
    // The first emit adds a listener without calling it, so `late` stays 0. The second calls that
    // one and adds another, so `late` is 1 and not 2.
    const Connection first = signal.connect([&] { added.push_back(signal.connect([&] { ++late; })); });
    signal.emit();
    EXPECT_EQ(late, 0);
    signal.emit();
    EXPECT_EQ(late, 1);
}

TEST(SignalTest, AConnectionMayOutliveItsSignal)
{
    // Declared outside the block so that it is still connected when the signal is destroyed;
    // disconnecting afterwards must do nothing.
    Connection connection;
    {
        Signal<> signal;
        connection = signal.connect([] {});
    }
    connection.disconnect();
}
