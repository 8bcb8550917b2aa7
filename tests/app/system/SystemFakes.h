/*
 * Each fake answers from public fields that a test fills in, and keeps the callback its consumer
 * registers so that the test can run it on its own stack, with no thread or event loop involved.
 * FakeMachine::platform() builds one fake per feed, notes a raw pointer to it and moves the
 * ownership into the platform it returns. A test therefore calls platform() first, sets fields
 * through the pointers next, and uses them only while the platform or whatever it was moved into
 * still lives.
 */
#pragma once

// Stand-ins for the machine behind the system sources: a battery, a USB bus, a
// mount table and mount events, and a file-progress feed, each driven by hand.

#include "app/system/FileProgressFeed.h"
#include "app/system/MountEvents.h"
#include "app/system/PowerFeed.h"
#include "app/system/SystemSources.h"
#include "app/system/UsbFeed.h"
#include "app/system/VolumeReader.h"

#include <map>
#include <string>
#include <vector>

class FakePowerFeed final : public PowerFeed {
public:
    std::optional<PowerReading> battery;
    std::optional<PowerReading> read() override { return battery; }
    void watch(std::function<void()> changed) override { m_changed = std::move(changed); }
    void change(std::optional<PowerReading> reading)
    {
        // The reading is stored before the callback runs, so a callback that calls read() gets the
        // new value.
        battery = reading;
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

class FakeUsbFeed final : public UsbFeed {
public:
    std::vector<UsbDeviceRecord> present;
    std::vector<UsbDeviceRecord> list() override { return present; }
    void monitor(std::function<void(const UsbDeviceRecord&)> event) override { m_event = std::move(event); }
    // Delivers the record to the monitor but leaves `present` alone, so a later list() still gives
    // what the test put there.
    void send(const UsbDeviceRecord& record)
    {
        if (m_event)
            m_event(record);
    }

private:
    std::function<void(const UsbDeviceRecord&)> m_event;
};

class FakeVolumes final : public VolumeReader {
public:
    std::vector<VolumeUsage> volumes;
    std::vector<std::string> points;
    int reads = 0;
    bool hold = false; // a hung mount: answers wait in `held`
    std::vector<Volumes> held;
    void read(Volumes done) override
    {
        // Counted even when the answer is held back, so `reads` tells how many were asked for, not
        // answered.
        ++reads;
        if (hold)
            held.push_back(std::move(done));
        else
            done(volumes);
    }
    std::vector<std::string> unreliable;
    void mountPoints(Points done) override { done({points, unreliable}); }
};

class FakeMounts final : public MountEvents {
public:
    // Listeners add up here, whereas a second watch() or monitor() on the power and USB fakes
    // replaces the first.
    void listen(std::function<void()> changed) override { m_listeners.push_back(std::move(changed)); }
    void change()
    {
        for (const auto& l : m_listeners)
            l();
    }
    [[nodiscard]] std::size_t listeners() const { return m_listeners.size(); }

private:
    std::vector<std::function<void()>> m_listeners;
};

class FakeFiles final : public FileProgressFeed {
public:
    std::vector<std::string> watched;
    std::map<std::string, FileProgressSnapshot> operations;
    void watch(const std::vector<std::string>& folders) override { watched = folders; }
    std::size_t watchedCount() const override { return watched.size(); }
    std::optional<FileProgressSnapshot> sample(const std::string& id) override
    {
        const auto it = operations.find(id);
        if (it == operations.end())
            return std::nullopt;
        return it->second;
    }
    void publish(const std::string& id, const FileProgressSnapshot& s)
    {
        // Stored before the signal goes out, so a handler that samples the id at once finds it.
        operations[id] = s;
        published.emit(id, s.folderName);
    }
    void withdraw(const std::string& id)
    {
        // The reverse order of publish(): a handler of `withdrawn` can still sample the last
        // state, which is erased only afterwards.
        withdrawn.emit(id);
        operations.erase(id);
    }
};

// A SystemSources::Platform of fakes whose raw pointers stay reachable after the move.
struct FakeMachine {
    // Null until platform() has run; a second call points them all at the new set.
    FakePowerFeed* power = nullptr;
    FakeUsbFeed* usb = nullptr;
    FakeVolumes* volumes = nullptr;
    FakeMounts* mounts = nullptr;
    FakeFiles* files = nullptr;
    std::map<std::string, std::string> environment;
    std::string standardError;

    SystemSources::Platform platform()
    {
        SystemSources::Platform p;
        auto powerFeed = std::make_unique<FakePowerFeed>();
        auto usbFeed = std::make_unique<FakeUsbFeed>();
        auto volumeReader = std::make_unique<FakeVolumes>();
        auto mountEvents = std::make_unique<FakeMounts>();
        auto fileFeed = std::make_unique<FakeFiles>();
        power = powerFeed.get();
        usb = usbFeed.get();
        volumes = volumeReader.get();
        mounts = mountEvents.get();
        files = fileFeed.get();
        p.power = std::move(powerFeed);
        p.usb = std::move(usbFeed);
        p.volumes = std::move(volumeReader);
        p.mounts = std::move(mountEvents);
        p.files = std::move(fileFeed);
        p.copies.home = "/home/a";
        p.copies.isDirectory = [](const std::string&) { return true; };
        // Both lambdas capture this, so the machine must stay in place and outlive the platform.
        // An unset variable gives null, while one set to "" gives an empty string.
        p.environment = [this](const char* name) -> const char* {
            const auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
        p.writeLine = [this](std::string_view line) { standardError += line; };
        return p;
    }
};
