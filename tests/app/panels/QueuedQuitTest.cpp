#include "app/panels/QueuedQuit.h"

#include "tests/testkit/TestApplication.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Like the setup window: a close request is turned into a fade and hide, never accepted.
class RefusesToClose final : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Qt's quit() first asks every window to close and gives up when one refuses; a quit
// asked for over the socket, from a card or by SIGTERM must end the run whatever shows.
TEST(QueuedQuitTest, EndsTheRunWhileAWindowRefusesToClose)
{
    QApplication& app = testApplication();
    RefusesToClose window;
    window.show();
    // Stands in for a run that never ends; the failure below says so.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &app, [] { QCoreApplication::exit(2); });
    guard.start(5000);

    queueQuit();
    EXPECT_EQ(app.exec(), 0) << "the run went on after the quit";
    EXPECT_TRUE(window.isVisible());
}

} // namespace
