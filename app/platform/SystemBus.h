#pragma once

#include <QDBusConnection>
#include <QString>

#include <string>

// The system bus, reached so that a bus which accepts connections but never
// answers cannot hang the program: libdbus (under QtDBus) waits for the bus's
// greeting without any time-out, inside Qt's one D-Bus thread, and every later
// use of any bus (the session bus too) would then wait behind it. So the bus is
// first asked for its greeting directly, with a time-out, and Qt connects only to
// a bus that gave one. Both calls block: run them on a worker (BlockingWorker).
namespace SystemBus {

inline constexpr int kGreetingTimeoutMs = 1000;

// DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
[[nodiscard]] std::string address();

// Whether a bus at `address` answers the first step of a connection (the
// authentication greeting) within `timeoutMs`; false for an address that names no
// Unix socket to try ("unix:path=", "unix:abstract=", several separated by ";",
// the first that connects taken, as libdbus does).
[[nodiscard]] bool answers(const std::string& address, int timeoutMs = kGreetingTimeoutMs);

// Qt's connection to the bus at `address` (the system bus when empty), made only
// when the bus answers; a disconnected connection otherwise. `name` is the Qt
// connection's name for a bus other than the system bus.
[[nodiscard]] QDBusConnection connectIfAnswering(const std::string& address = {}, const QString& name = {});

// The session bus's address from the environment (DBUS_SESSION_BUS_ADDRESS, else the
// socket $XDG_RUNTIME_DIR/bus when there is one); empty when there is none.
[[nodiscard]] std::string sessionAddress();

// Qt's one connection to the session bus, made only when the bus answers (the same
// connection for every caller); a disconnected connection when there is none or it
// does not answer. Blocks up to kGreetingTimeoutMs: run it on a worker.
[[nodiscard]] QDBusConnection sessionIfAnswering();

// Starts Qt's screen-reader bridge (AT-SPI) now, which Qt would otherwise start inside
// QApplication::exec on its own default connection to the session bus: there libdbus
// waits for the bus's greeting without a time-out, and a session bus that never answered
// held the program before its event loop ran, deaf to the socket and to SIGTERM. A
// session bus that stays silent for kGreetingTimeoutMs is hidden from the bridge, which
// then goes without (no screen reader reaches this run; one log line says so). Main
// thread, once the application exists.
void startAccessBridge();

} // namespace SystemBus
