#include "app/setup/SetupWindow.h"

#include "app/panels/PlacementSpace.h"
#include "app/setup/SetupAlert.h"
#include "app/setup/SetupTexts.h"
#include "app/setup/SetupView.h"
#include "app/panels/WindowDesktops.h"
#include "core/setup/SettingsPane.h"
#include "core/setup/SetupFile.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace {

constexpr const char* kNoWelcome = "SORVANE_NO_WELCOME";

} // namespace

SetupWindow::SetupWindow(TimeSource& time, FrameClock& frames, Platform platform)
    : m_time(time)
    , m_frames(frames)
    , m_platform(std::move(platform))
{
    // The file first, then the two permissions.
    const bool welcomed = SetupFile::loadWelcomed(SetupFile::defaultPath(supportFolder()));
    m_sandboxed = m_platform.sandboxed();
    m_status = readPermissions(welcomed, m_sandboxed);

    m_view = std::make_unique<SetupView>(time, frames);
    m_opened = m_view->opened.connect([this](SetupStep step) { open(step); });
    m_done = m_view->done.connect([this] { close(); });
    m_closeRequested = m_view->closeRequested.connect([this] {
        // The title bar's close button hides at once, without the fade.
        m_fadeFrames.reset();
        hideNow();
    });
    m_poll = time.makeTimer(Timer::Precision::Coarse);
    m_poll->onFire = [this] {
        if (isVisible())
            refresh();
        else
            m_poll->stop();
    };
    m_autoClose = time.makeTimer(Timer::Precision::Coarse);
    m_autoClose->onFire = [this] {
        if (m_status.isComplete())
            close();
    };
    publish(false);
    // The bus answers later than the first look: its answer counts at once, shown or not.
    if (m_platform.accessibilityAnswers)
        m_accessibilityAnswers = m_platform.accessibilityAnswers([this] { refresh(); });
}

SetupWindow::~SetupWindow() = default;

std::string SetupWindow::supportFolder() const
{
    return HUDPaths::folder(m_platform.environment);
}

SetupStatus SetupWindow::readPermissions(bool welcomed, bool sandboxed) const
{
    SetupStatus status;
    status.notifications = m_recording.isRecording();
    status.accessibility = sandboxed || m_platform.accessibilityEnabled();
    status.welcomed = welcomed;
    return status;
}

bool SetupWindow::isVisible() const
{
    return m_view->isVisible();
}

bool SetupWindow::isPolling() const
{
    return m_poll->isActive();
}

void SetupWindow::showIfNeeded()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_platform.environment(kNoWelcome).has_value())
        return;
    // Not knowing yet is no reason to show: the bus's answer decides.
    m_launchWaits = !m_recording.isRecording() && !m_recording.hasFailed();
    if (m_launchWaits)
        return;
    refresh();
    if (m_status.shouldShowAtLaunch())
        show();
}

void SetupWindow::setNotificationRecording(const RecordingState& recording)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const bool rowChanges = recording != m_recording;
    m_recording = recording;
    const SetupStatus old = m_status;
    refresh();
    // A new cause or message changes the row's words where the status stays the same.
    if (rowChanges && m_status == old)
        publish(isVisible());
    if (m_launchWaits && (m_recording.isRecording() || m_recording.hasFailed())) {
        m_launchWaits = false;
        if (m_status.shouldShowAtLaunch())
            show();
    }
}

void SetupWindow::refresh()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const SetupStatus old = m_status;
    const bool sandboxed = m_platform.sandboxed();
    SetupStatus status = readPermissions(old.welcomed, sandboxed);
    if (status.mayRememberAsSeen() && !old.welcomed) {
        SetupFile::saveWelcomed(true, SetupFile::defaultPath(supportFolder()));
        status.welcomed = true;
    }
    // The sandbox changes the card's rows even where the status stays the same.
    if (status != old || sandboxed != m_sandboxed) {
        m_status = status;
        m_sandboxed = sandboxed;
        publish(true);
    }
    if (status.notifications && !old.notifications)
        notificationsBecameReadable.emit();
    if (status.isComplete() && !old.isComplete() && isVisible() && !m_autoClose->isActive())
        m_autoClose->start(kAutoCloseSeconds, Timer::Repeat::Once);
}

void SetupWindow::publish(bool animate)
{
    const auto sandboxed = m_sandboxed ? SetupTexts::Sandboxed::yes : SetupTexts::Sandboxed::no;
    m_view->setCard(SetupTexts::card(m_status, sandboxed, m_recording),
                    animate ? SetupView::Transition::crossFade : SetupView::Transition::none);
}

void SetupWindow::show()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    refresh();
    m_closing = false;
    const bool fades = m_platform.compositing();
    if (!isVisible()) {
        QRect frame(0, 0, SetupView::kWidth, SetupView::kHeight);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = PlacementSpace::mainScreen();
        if (screen)
            frame.moveCenter(screen->availableGeometry().center());
        m_view->setGeometry(frame);
        m_view->setWindowOpacity(fades ? 0 : 1);
        WindowDesktops::requestAllDesktops(*m_view);
        m_view->show();
    }
    m_view->activateWindow();
    m_view->raise();
    if (fades) {
        fadeTo(1);
    } else {
        m_fadeFrames.reset();
        m_view->setWindowOpacity(1);
    }
    startTimer();
}

void SetupWindow::close()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!isVisible() || m_closing)
        return;
    m_closing = true;
    m_poll->stop();
    if (!m_platform.compositing()) {
        m_fadeFrames.reset();
        hideNow();
        return;
    }
    fadeTo(0);
}

void SetupWindow::fadeTo(double opacity)
{
    // From the opacity shown, which the window keeps in steps of 1/255.
    m_fade.reset(m_view->windowOpacity());
    m_fade.animateTo(opacity, kFadeSeconds, Timing::EaseInOut, m_time.mediaTime());
    m_fadeFrames = m_frames.subscribe([this](double now) { fadeFrame(now); });
}

void SetupWindow::fadeFrame(double now)
{
    m_view->setWindowOpacity(m_fade.value(now));
    if (!m_fade.isFinished(now))
        return;
    m_fadeFrames.reset();
    // Only a fade out ends with the flag set: a show() during it has cleared the flag,
    // and the window stays.
    if (m_closing)
        hideNow();
}

void SetupWindow::hideNow()
{
    m_view->hide();
    m_view->setWindowOpacity(1);
    m_closing = false;
}

void SetupWindow::startTimer()
{
    if (!m_poll->isActive())
        m_poll->start(kPollSeconds);
}

void SetupWindow::open(SetupStep step)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    switch (step) {
    case SetupStep::notifications:
        // A monitor that is starting or records needs no second one.
        if (m_recording.hasFailed())
            retryRecordingAsked.emit();
        return;
    case SetupStep::accessibility:
        // No prompt exists here: the desktop's settings are where it is turned on.
        if (!m_platform.launchSettings(SettingsPane::launchCommands(step)))
            m_platform.alert->show(m_view.get(), SetupTexts::kNoSettingsMessage, SetupTexts::kNoSettingsDetail);
        return;
    }
}
