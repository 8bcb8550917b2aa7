#pragma once

// A fixture with a D-Bus daemon of the test's own and Qt connections to it, for the
// adapters that speak to the session or system bus through QtDBus. The daemon listens in a
// fresh folder and is killed after the test; a test skips where dbus-daemon is missing or
// does not start. Connections made with connection() are closed before the daemon goes.

#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class QtBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon (Debian package dbus-daemon)";
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                QStringLiteral("--address=unix:dir=") + QString::fromStdString(m_folder.path().string())});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            GTEST_SKIP() << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void TearDown() override
    {
        for (const auto& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    QDBusConnection connection(const QString& name)
    {
        m_names.push_back(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Runs the event loop until `done` holds or 5 s have passed: waits for the bus.
    template <typename Predicate>
    static bool processUntil(Predicate done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    TempFolder m_folder;
    std::unique_ptr<QCoreApplication> m_app;
    QProcess m_daemon;
    QString m_address;
    std::vector<QString> m_names;
};
