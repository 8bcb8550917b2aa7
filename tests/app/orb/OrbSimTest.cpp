/*
 * Tests when OrbSim steps, how long its steps are, and when it stops, pauses and resumes. The
 * fixture builds the simulation on a fake time source and a FrameClock, and counts its stepped,
 * rested and resumed signals. Most tests call settle() first to reach a stopped ring with zeroed
 * counters, then wake, scroll or pause it and read the counters and the physics. Time passes in
 * two ways that must not be mixed up: advance() lets timers fire, while writing media directly
 * moves the clock with no tick. Free-standing tests at the end of the group cover the rest rate
 * setting and the parsing of the start time.
 */
#include "app/orb/OrbSim.h"

#include "app/layers/FrameClock.h"
#include "core/orb/OrbLayout.h"
#include "app/orb/ScreenWatch.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Stands for a source of sleep or lock events. It hands the simulation's callback out to the
// fixture, which then plays the event by calling it.
class FakeScreenWatch final : public ScreenWatch {
public:
    // Until this has run the fixture's function is empty, and calling it would throw. Tests
    // therefore call watchTheScreen() before m_sleep or m_lock.
    void start(std::function<void(bool)> paused) override { *m_sink = std::move(paused); }
    explicit FakeScreenWatch(std::function<void(bool)>* sink)
        : m_sink(sink)
    {
    }

private:
    std::function<void(bool)>* m_sink;
};

// Five ticks of a 60 Hz clock, so a calm orb steps at about every fifth tick.
constexpr double kRest = 1.0 / 12;

// An OrbSim on a hand-stepped clock and its frame clock, counting its announcements.
class OrbSimTest : public ::testing::Test {
protected:
    OrbSimTest()
    {
        // The wall time counts from 1970 and the simulation's clock() from 2001; with the offset
        // added here, clock() reads 800000000.
        m_time.wall = 800000000 + TimeSource::kSince1970To2001;
        make(0);
    }

    // Without an agitation the simulation reads calm (the platform gives none).
    void make(double startTime, bool withAgitation = true)
    {
        // The connections to the old simulation are dropped before it is destroyed. The counters
        // are left as they are; only settle() zeroes them.
        m_stepped = {};
        m_rested = {};
        m_resumed = {};
        m_sim.reset();
        OrbSim::Platform platform;
        platform.restInterval = kRest;
        platform.startTime = startTime;
        // Reads the fixture's field at each call, so a test changes the agitation by assigning to
        // it.
        if (withAgitation)
            platform.agitation = [this] { return agitation; };
        platform.screenWatches = [this] {
            std::vector<std::unique_ptr<ScreenWatch>> watches;
            watches.push_back(std::make_unique<FakeScreenWatch>(&m_sleep));
            watches.push_back(std::make_unique<FakeScreenWatch>(&m_lock));
            return watches;
        };
        m_sim = std::make_unique<OrbSim>(m_time, m_frames, std::move(platform));
        m_stepped = m_sim->stepped.connect([this] { ++frames; });
        m_rested = m_sim->rested.connect([this](const OrbPhysics& physics) {
            ++rests;
            // The signal passes a reference, so a copy is kept for tests to look at, or step,
            // after the signal has returned.
            rested = std::make_unique<OrbPhysics>(physics);
        });
        m_resumed = m_sim->resumed.connect([this] { ++resumes; });
    }

    // Advances the clock tick by tick until the simulation steps (a stopped one: by the rest
    // interval).
    void frame()
    {
        // A stopped simulation announces no steps, so waiting for one would be pointless. Time
        // still moves on.
        if (!sim().isRunning()) {
            m_time.advance(kRest);
            return;
        }
        const int before = frames;
        // A calm step takes several ticks and a busy one about one. The limit of 100 keeps a
        // simulation that never steps from hanging the test.
        for (int i = 0; i < 100 && frames == before && sim().isRunning(); ++i)
            m_time.advance(m_frames.interval());
    }

    // The length of the next step.
    double stepLength()
    {
        // Measured in the physics' own time, which shows the length the bodies were given, not how
        // far the clock moved.
        const double before = sim().physics().time();
        frame();
        return sim().physics().time() - before;
    }

    // Steps until the simulation stops or `seconds` of media time have passed.
    void runFor(double seconds)
    {
        // The end is looked at only between steps, so the run may pass it by up to a step.
        const double end = m_time.media + seconds;
        while (sim().isRunning() && m_time.media < end)
            frame();
    }

    // A ring of three icons that has come to rest.
    void settle()
    {
        // The 30 s are an upper bound; the loop ends as soon as the simulation stops. A failed
        // ASSERT here leaves only this helper, and the calling test goes on.
        m_sim->setIcons({ "com.apple.Safari", "com.apple.mail", "org.gnome.Nautilus" });
        runFor(30);
        ASSERT_FALSE(m_frames.isRunning());
        ASSERT_FALSE(m_sim->isBusy());
        // The first setIcons and the first rest were counted too. Zeroing makes later counts start
        // from the settled state.
        frames = rests = resumes = 0;
    }

    OrbSim& sim() { return *m_sim; }

    // Order matters: the frame clock is built from the time source, and m_sim from both, so they
    // must come first and outlive it.
    FakeTimeSource m_time;
    // The same object as m_time. Tests use it to read media or to set it without firing timers.
    FakeTimeSource* m_clock = &m_time;
    FrameClock m_frames { m_time };
    // What the platform's agitation answers.
    double agitation = OrbSim::defaultAgitation;
    std::unique_ptr<OrbSim> m_sim;
    std::function<void(bool)> m_sleep;
    std::function<void(bool)> m_lock;
    int frames = 0;
    int rests = 0;
    int resumes = 0;
    std::unique_ptr<OrbPhysics> rested;
    Connection m_stepped;
    Connection m_rested;
    Connection m_resumed;
};


} // namespace

TEST_F(OrbSimTest, StartsStoppedWithTheOrbsPhysics)
{
    EXPECT_FALSE(m_frames.isRunning());
    EXPECT_FALSE(sim().isRunning());
    EXPECT_EQ(sim().physics().ringRadius(), 38);
    EXPECT_EQ(sim().physics().iconRadius(), 17);
    EXPECT_EQ(sim().physics().limit(), 44);
    EXPECT_EQ(sim().physics().hubRadius(), OrbLayout::hubRadius);
    EXPECT_EQ(sim().physics().time(), 0);
    // Two separate scales: the physics time starts at the platform's startTime, while lastStep is
    // kept in the clock's media time.
    EXPECT_EQ(sim().lastStep(), 1000);
    EXPECT_EQ(sim().clock(), 800000000);
    EXPECT_EQ(sim().agitation(), 0.16);
    EXPECT_TRUE(sim().ids().empty());

    make(4321.5);
    EXPECT_EQ(sim().physics().time(), 4321.5);
}

TEST_F(OrbSimTest, BusyFramesRunAt60HzThenTheRestRateThenStop)
{
    // The first icons land on their slots with the ring settled: calm from the start.
    sim().setIcons({ "com.apple.Safari", "com.apple.mail" });
    EXPECT_EQ(resumes, 1);
    ASSERT_TRUE(m_frames.isRunning());
    EXPECT_FALSE(sim().timerIsBusy());
    frame();
    EXPECT_EQ(frames, 1);
    EXPECT_NEAR(sim().physics().time(), kRest, 1e-9);

    // A scroll unsets the target: the next frame finds the orb busy and speeds up.
    sim().scroll({ 0, -100 }, { 30, 0 });
    EXPECT_FALSE(sim().timerIsBusy());
    frame();
    EXPECT_TRUE(sim().timerIsBusy());
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(stepLength(), OrbSim::busyInterval, 1e-9) << i;

    // Lively agitation alone is busy too.
    runFor(30);
    ASSERT_FALSE(m_frames.isRunning());
    agitation = 0.9;
    sim().wake();
    EXPECT_TRUE(sim().timerIsBusy());
    frame();
    EXPECT_TRUE(sim().timerIsBusy());
    EXPECT_EQ(sim().physics().agitation(), 0.9);

    // Calm again: the rest rate at the next frame, and a stop 3 s after the last busy one.
    agitation = 0.16;
    frame();
    EXPECT_FALSE(sim().timerIsBusy());
    const double awakeUntil = sim().awakeUntil(); // 3 s after the last busy step
    EXPECT_NEAR(stepLength(), kRest, 1e-9);
    // The run to rest before the agitation was counted as well, and only the coming stop is
    // wanted.
    rests = 0;
    runFor(30);
    EXPECT_FALSE(m_frames.isRunning());
    EXPECT_EQ(rests, 1);
    EXPECT_GT(m_clock->media, awakeUntil);
    // The stop is decided at a step, so it may come late by one rest interval and a couple of
    // ticks, about 0.12 s in all.
    EXPECT_LE(m_clock->media, awakeUntil + kRest + 2 * m_frames.interval());
}

TEST_F(OrbSimTest, WakeKeepsACalmOrbRunningForThreeSecondsThenRestsOnce)
{
    settle();
    const double wokeAt = m_clock->media;
    sim().wake();
    EXPECT_EQ(resumes, 1);
    ASSERT_TRUE(m_frames.isRunning());
    EXPECT_FALSE(sim().timerIsBusy());
    EXPECT_EQ(sim().awakeUntil(), wokeAt + 3);

    int ticks = 0;
    // The limit on ticks ends the loop if the simulation never stops; the checks below then fail
    // instead of the test hanging.
    while (sim().isRunning() && ticks < 1000) {
        frame();
        ++ticks;
        // The limit itself still counts as awake: at exactly 3 s the orb must be running.
        if (m_clock->media <= wokeAt + 3) {
            EXPECT_TRUE(sim().isRunning()) << m_clock->media - wokeAt;
        }
    }
    EXPECT_FALSE(m_frames.isRunning());
    EXPECT_GT(m_clock->media, wokeAt + 3);
    EXPECT_EQ(rests, 1);
    // Each pass through the loop made exactly one step, the last one before the stop included.
    EXPECT_EQ(frames, ticks);
    ASSERT_TRUE(rested);
    EXPECT_TRUE(*rested == sim().physics());
}

TEST_F(OrbSimTest, RestGetsACopyOfThePhysics)
{
    settle();
    sim().wake();
    runFor(10);
    ASSERT_EQ(rests, 1);
    const OrbPhysics live = sim().physics();
    // Stepping the received physics must leave the live one alone, so whoever records the rest
    // loop can run its copy ahead.
    rested->step(0.5);
    EXPECT_TRUE(sim().physics() == live);
    EXPECT_FALSE(*rested == live);
}

TEST_F(OrbSimTest, WakeWhileRunningOnlyExtendsTheStay)
{
    settle();
    sim().wake();
    const auto starts = m_time.startCount();
    // Moves the clock without a tick, so no step comes between the two wakes and only the deadline
    // can change.
    m_clock->media += 1.5;
    sim().wake();
    EXPECT_EQ(sim().awakeUntil(), m_clock->media + 3);
    EXPECT_EQ(m_time.startCount(), starts);
    EXPECT_EQ(resumes, 1);
}

TEST_F(OrbSimTest, WakeWhilePausedOnlyExtendsTheStay)
{
    settle();
    sim().watchTheScreen();
    m_sleep(true);
    ASSERT_TRUE(sim().isPaused());
    const auto starts = m_time.startCount();
    m_clock->media += 2;
    sim().wake();
    EXPECT_EQ(sim().awakeUntil(), m_clock->media + 3);
    EXPECT_FALSE(m_frames.isRunning());
    EXPECT_EQ(m_time.startCount(), starts);
    // While paused, wake() moves the deadline but starts no timer and announces no resume.
    EXPECT_EQ(resumes, 0);
}

TEST_F(OrbSimTest, SleepStopsAndWakingStepsOnlyTheTimeSinceTheWake)
{
    settle();
    sim().watchTheScreen();
    ASSERT_TRUE(sim().hasScreenObservers());
    sim().wake();
    frame();

    m_sleep(true);
    EXPECT_TRUE(sim().isPaused());
    EXPECT_FALSE(m_frames.isRunning());
    EXPECT_EQ(rests, 1); // the rest loop takes over while asleep

    // An hour goes by with no tick, as when a machine sleeps.
    m_clock->media += 3600;
    m_sleep(false);
    EXPECT_FALSE(sim().isPaused());
    EXPECT_TRUE(m_frames.isRunning());
    // One for the wake() above and one for the end of the sleep.
    EXPECT_EQ(resumes, 2);
    // The hour must not reach the bodies: the first step has the usual length, not even the
    // longest one allowed.
    EXPECT_NEAR(stepLength(), sim().timerIsBusy() ? OrbSim::busyInterval : kRest, 1e-9);
}

TEST_F(OrbSimTest, LockAndUnlockPauseLikeSleep)
{
    settle();
    sim().watchTheScreen();
    sim().wake();
    m_lock(true);
    EXPECT_TRUE(sim().isPaused());
    EXPECT_FALSE(m_frames.isRunning());
    // The last event wins, whichever source sent it.
    m_sleep(false);
    EXPECT_FALSE(sim().isPaused());
    EXPECT_TRUE(m_frames.isRunning());
}

TEST_F(OrbSimTest, SamePausedStateTwiceDoesNothingTheSecondTime)
{
    settle();
    sim().watchTheScreen();
    sim().wake();
    m_lock(true);
    m_sleep(true);
    // Lock and sleep share one paused state. The second event finds it already set and announces
    // no further rest.
    EXPECT_EQ(rests, 1);
    m_lock(false);
    m_sleep(false);
    EXPECT_EQ(resumes, 2); // the first wake and the unlock
    m_sleep(false);
    EXPECT_EQ(resumes, 2);
}

TEST_F(OrbSimTest, TickWhilePausedChangesNothing)
{
    settle();
    sim().wake();
    sim().setPaused(true);
    const OrbPhysics before = sim().physics();
    const double last = sim().lastStep();
    m_clock->media += 0.5;
    // Called by hand, since a paused simulation holds no clock that would call it. Leaving
    // lastStep alone shows that the tick was ignored as a whole.
    sim().tick();
    EXPECT_TRUE(sim().physics() == before);
    EXPECT_EQ(sim().lastStep(), last);
    EXPECT_EQ(frames, 0);
}

TEST_F(OrbSimTest, AStepNeverCoversMoreThanATenth)
{
    // An icon is needed to start the simulation, or the tick would have nothing to step.
    sim().setIcons({ "a" });
    m_clock->media += 5; // a stalled timer: the firing comes late
    sim().tick();
    EXPECT_EQ(sim().physics().time(), OrbSim::maxStep);
    // lastStep jumps to now although the physics got only maxStep, so the rest of the 5 s is
    // dropped and not caught up by later steps.
    EXPECT_EQ(sim().lastStep(), m_clock->media);
}

TEST_F(OrbSimTest, TurnToAnUnknownAppNeitherTurnsNorWakes)
{
    settle();
    const auto target = sim().physics().target();
    sim().turnTo("org.example.absent");
    EXPECT_EQ(sim().physics().target(), target);
    EXPECT_FALSE(m_frames.isRunning());
    EXPECT_EQ(resumes, 0);

    sim().turnTo("org.gnome.Nautilus");
    EXPECT_TRUE(m_frames.isRunning());
    // From a stop the busy rate is chosen at once. While the orb is running, a change of rate
    // waits for the next frame.
    EXPECT_TRUE(sim().timerIsBusy());
    runFor(30);
    // Nautilus was the third icon given to settle(), hence index 2 at the top.
    EXPECT_EQ(OrbLayout::topIndex(3, sim().physics().rotation()), 2);
}

TEST_F(OrbSimTest, ScrollMovesTheRingAndWakes)
{
    settle();
    sim().scroll({ 0, -200 }, { 30, 0 });
    EXPECT_TRUE(m_frames.isRunning());
    EXPECT_TRUE(sim().timerIsBusy());
    EXPECT_EQ(sim().physics().target(), std::nullopt);
    // Socket values that are not numbers wake the orb but never reach the bodies.
    const OrbPhysics before = sim().physics();
    // The position must be checked before it gets in: one NaN would spread through each later sum
    // over the bodies.
    sim().scroll({ std::nan(""), 1 }, { 0, 0 });
    EXPECT_TRUE(sim().physics() == before);
}

TEST_F(OrbSimTest, AppUnderAPointAndPositions)
{
    settle();
    const auto& bodies = sim().physics().bodies();
    const OrbPoint mail { bodies[1].x, bodies[1].y };
    EXPECT_EQ(sim().app(mail, 19.8), "com.apple.mail");
    // The icons sit on a ring of radius 38, so none lies within 5 of the middle.
    EXPECT_EQ(sim().app({ 0, 0 }, 5), std::nullopt);
    EXPECT_EQ(sim().position("com.apple.mail"), mail);
    EXPECT_EQ(sim().position("org.example.absent"), std::nullopt);

    // The picture's answer wins when the view provides one.
    Connection picture = sim().pictureHitAsked.connect([](OrbPoint, double within, std::optional<std::string>& hit) {
        if (within > 10)
            hit = "drawn";
    });
    EXPECT_EQ(sim().app(mail, 19.8), "drawn");
    // The point is right on the mail icon, yet the result is empty: with a slot connected, the
    // physics is not asked as a fallback.
    EXPECT_EQ(sim().app(mail, 5), std::nullopt);

    // ids kept apart from the physics (a caller mid-update) never index out of range.
    sim().setIds({});
    // Disconnecting brings back the search through the bodies, which now meets three bodies and no
    // ids.
    picture.disconnect();
    EXPECT_EQ(sim().app(mail, 19.8), std::nullopt);
    EXPECT_EQ(sim().position("com.apple.mail"), std::nullopt);
}

TEST_F(OrbSimTest, MissingAgitationCallbackCountsAsCalm)
{
    // Builds the simulation again without the callback; settle() then works on the new one.
    make(0, false);
    settle();
    EXPECT_FALSE(sim().isBusy());
    sim().wake();
    frame();
    EXPECT_EQ(sim().physics().agitation(), 0.16);
}

TEST(OrbSimRestRate, RestIntervalForTheSetting)
{
    struct Case {
        int restFPS;
        double interval;
    };
    // Zero and negative rates fall back to 12 a second, and rates above 60 are held at 60, so 500
    // gives 1/60 s.
    const Case cases[] = {
        { 0, 1.0 / 12 }, { -4, 1.0 / 12 }, { 1, 1.0 }, { 30, 1.0 / 30 }, { 60, 1.0 / 60 }, { 500, 1.0 / 60 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restFPS);
        EXPECT_EQ(OrbSim::restIntervalFor(c.restFPS), c.interval);
    }
}

TEST(OrbSimRestRate, ReadsRestFpsFromTheSettings)
{
    TempFolder folder;
    // Points user settings at a temporary folder, so the test neither reads nor changes those of
    // the person running it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path().string()));
    EXPECT_EQ(OrbSim::readRestFPS(), 0); // absent
    {
        // The block ends the QSettings object, whose destructor writes the value out before
        // readRestFPS looks for it.
        QSettings settings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane"));
        settings.setValue(QStringLiteral("restFPS"), 30);
    }
    EXPECT_EQ(OrbSim::readRestFPS(), 30);
    {
        QSettings settings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane"));
        // Text that is not a number counts like an absent setting, 0, which restIntervalFor turns
        // into the default rate.
        settings.setValue(QStringLiteral("restFPS"), QStringLiteral("fast"));
    }
    EXPECT_EQ(OrbSim::readRestFPS(), 0);
}

TEST(OrbSimStartTime, OnlyAWholeFiniteNumberCounts)
{
    struct Case {
        const char* text;
        std::optional<double> start;
    };
    // The whole text has to be the number: blanks at either end and trailing letters are refused.
    // Hexadecimal is accepted, so "0x10" is 16. "1e999" is well formed but too large for a double,
    // so it is refused as not finite.
    const Case cases[] = {
        { "12.5", 12.5 },
        { "-3", -3.0 },
        { "+2", 2.0 },
        { "1e3", 1000.0 },
        { "0x10", 16.0 },
        { "", std::nullopt },
        { " 1", std::nullopt },
        { "1 ", std::nullopt },
        { "1.5s", std::nullopt },
        { "abc", std::nullopt },
        { "+-1", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
        { "1e999", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OrbSim::simStartTime(c.text), c.start);
    }
}

TEST_F(OrbSimTest, CalmStepsLetTheFrameClockSleepBetweenThem)
{
    EXPECT_FALSE(m_frames.isRunning());
    sim().setIcons({ "a" });
    ASSERT_TRUE(m_frames.isRunning());
    ASSERT_FALSE(sim().timerIsBusy());
    frame();
    // The clock's one timer waits out most of a rest interval instead of ticking for nobody.
    ASSERT_EQ(m_time.activeTimers().size(), 1u);
    // With a rest interval of 1/12 s and ticks of 1/60 s, the wait must be longer than 0.05 s, so
    // at least three ticks are skipped.
    EXPECT_GT(m_time.activeTimers().front()->interval(), kRest - 2 * m_frames.interval());
    sim().scroll({ 0, -100 }, { 30, 0 });
    // The first frame still ends the long wait and finds the orb busy; the second runs at the busy
    // rate.
    frame();
    frame();
    ASSERT_TRUE(sim().timerIsBusy());
    ASSERT_EQ(m_time.activeTimers().size(), 1u);
    EXPECT_NEAR(m_time.activeTimers().front()->interval(), m_frames.interval(), 1e-5);
    sim().setPaused(true);
    EXPECT_FALSE(m_frames.isRunning());
}

// The clock ticks on its own 1/60 s grid, and others may hold it from any moment: the steps
// keep the lengths a 60 Hz timer started at the wake gives them, so the same gesture moves
// the orb bit for bit the same.
TEST_F(OrbSimTest, BusyStepsKeepTheirLengthWhereverTheTicksFall)
{
    // Offsets within one tick of about 0.0167 s, so the wake falls at different places between the
    // other subscriber's ticks.
    for (const double offset : { 0.0, 0.005, 0.0119 }) {
        SCOPED_TRACE(offset);
        make(0);
        settle();
        // Another subscriber holds the clock on a grid of its own.
        int otherTicks = 0;
        auto other = m_frames.subscribe([&](double) { ++otherTicks; });
        m_time.advance(offset);

        // A second physics is run by hand beside the simulation, with the same scroll and the step
        // lengths a plain 60 Hz timer would give.
        OrbPhysics expected = sim().physics();
        expected.scroll({ 0, -150 }, { 30, 0 });
        sim().scroll({ 0, -150 }, { 30, 0 });
        double last = m_time.media;
        for (int i = 0; i < 90 && sim().timerIsBusy(); ++i) {
            frame();
            const double next = last + OrbSim::busyInterval;
            expected.setAgitation(OrbSim::defaultAgitation);
            // next - last is not quite busyInterval after rounding at this size of clock value.
            // The comparison is exact, so the subtraction has to be done the same way.
            expected.step(next - last);
            last = next;
        }
        // Makes sure that the other subscriber was ticking throughout and that the loop did not
        // end after a few steps.
        EXPECT_GT(otherTicks, 80);
        EXPECT_TRUE(sim().physics() == expected);
        // The steps follow their own even grid, so the last one may lie up to a tick away from the
        // clock.
        EXPECT_NEAR(sim().lastStep(), m_time.media, m_frames.interval());
    }
}
