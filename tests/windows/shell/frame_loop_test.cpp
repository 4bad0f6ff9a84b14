// frame_loop_test.cpp - the frame loop (frame_loop.cpp): its end on input or on renderers that cannot
// draw, with the teardown and the pointer shown again; no frame while the window is minimised, and
// the rain going on with one capped step; the run ending as a failed start when a monitor change
// leaves no renderer; the waits for each frame's deadline on a fake clock, input served during a
// wait; each window renderer's frame count at the end; the saver going dark after its minutes,
// and only the saver; the capped time step.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display_model.h"
#include "log_file.h"
#include "render/renderer.h"
#include "shell/frame_loop.h"
#include "shell/looping_run.h"
#include "shell/saver_windows.h"
#include "shell/shell_seams.h"
#include "shell_test_support.h"

namespace {

// ---- the end of the loop ----

TEST_F(ShellTest, LoopEndsOnInputTearsDownAndShowsThePointerAgain)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    UseMonitorSeams(FakeMonitors);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    const std::vector<HWND> windows = RainWindowsOf(Run());

    PostMessageW(windows[1], WM_KEYDOWN, 'Q', 0);
    EXPECT_EQ(RunFrameLoop(Run()), 0);
    EXPECT_TRUE(Run().rainWindows.empty());
    for (HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, RenderersThatCannotDrawEndTheLoopWithOneQuit)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    g_shellSeams.initRenderer = NeverReadyInit;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(AttachRenderer(run, MakeWindow(WS_POPUP, 0, 0, 40, 30)));

    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, kNeverEndsByItself), 0);
    EXPECT_FALSE(g_watchdogFired) << "the loop went on with renderers that cannot draw";
    EXPECT_TRUE(run.rainWindows.empty());
    EXPECT_EQ(TakeQuitMessages(), 0) << "a second quit message was posted";
}

TEST_F(ShellTest, NothingIsDrawnWhileMinimisedAndTheRainGoesOnWithOneCappedStep)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    g_loopWindow = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 160, L"Glimmerfall (dev)");
    ASSERT_TRUE(g_loopWindow);
    ASSERT_TRUE(AttachRenderer(run, g_loopWindow));
    ShowWindow(g_loopWindow, SW_MINIMIZE);

    EXPECT_EQ(RunLoopWithUser(run, [] { ShowWindow(g_loopWindow, SW_RESTORE); }, 400, 3), 0);
    ASSERT_GE(g_loopFrames.size(), 3u);
    for (const LoopFrame& f : g_loopFrames) {
        EXPECT_TRUE(f.userActed) << "drawn while minimised";
        EXPECT_FALSE(f.windowIconic);
    }
    EXPECT_GT(g_loopFrames[0].step, 0.0f);
    EXPECT_LE(g_loopFrames[0].step, 0.1f) << "the first step after restoring is capped";
    ExpectTheLoopWaitedWhileHidden();
    g_loopWindow = nullptr;
}

TEST_F(ShellTest, MonitorChangeThatLeavesNoRendererEndsTheRunAsAFailedStart)
{
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    LoopingRun& run = Run();
    ASSERT_TRUE(CreateSaverWindows(run));
    const HWND first = run.rainWindows[0].window;
    g_fakeMonitors = {{10, 10, 210, 110}, {300, 0, 400, 80}}; // neither matches; both renderers fail
    g_failingInit = -2;
    SendMessageW(first, WM_DISPLAYCHANGE, 32, MAKELPARAM(400, 100));

    LogTail log;
    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, kNeverEndsByItself), 1);
    EXPECT_FALSE(g_watchdogFired) << "the run went on without a renderer";
    EXPECT_NE(log.Text().find(FormatLogText(LOG_SHELL_INIT_FAILED, 1)), std::string::npos) << log.Text();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(run.rainWindows.empty());
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
}

// ---- frame pacing ----

// On a display that does not wait (as here), the CPU deadline holds the cadence: the second frame
// at once (so that a waiting display always has the next one queued), then one backstop period
// (a frame less 200 ppm) apart, each stepping the rain by exactly the time it is shown.
TEST_F(PacingTest, LoopWaitsForEachFramesDeadlineAtItsCadence)
{
    struct {
        const char* name;
        int32_t frameRate, powerSaver;
        PowerStatusFields power;
        int64_t period; // k refreshes of 60 Hz less 200 ppm
        float step;
    } const cases[] = {
        {"the default on mains", GF_FRAME_RATE_UP_TO_60, 1, {1, 1, 0}, 166666 - 33, 1.0f / 60},
        {"the default on battery", GF_FRAME_RATE_UP_TO_60, 1, {0, 0, 0}, 333333 - 66, 2.0f / 60},
        {"the default with battery saver", GF_FRAME_RATE_UP_TO_60, 1, {1, 1, 1}, 333333 - 66, 2.0f / 60},
        {"on battery with the power saver off", GF_FRAME_RATE_UP_TO_60, 0, {0, 0, 0}, 166666 - 33, 1.0f / 60},
        {"30 a second on mains", GF_FRAME_RATE_30, 1, {1, 1, 0}, 333333 - 66, 2.0f / 60},
        {"the display's rate, 60 Hz", GF_FRAME_RATE_DISPLAY, 1, {1, 1, 0}, 166666 - 33, 1.0f / 60},
    };
    constexpr size_t kFrames = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun(RunMode::Windowed, PacingSettings(c.frameRate, c.powerSaver));
        g_fakePower = c.power;
        AttachWindows(1);
        ASSERT_EQ(RunPacedLoop(Run(), kFrames), 0);

        ASSERT_EQ(CountPaced(true), kFrames);
        EXPECT_EQ(CountPaced(false), kFrames - 2) << "one wait between two frames after the second, none repeated";
        size_t frame = 0;
        int64_t lastDeadline = kFakeStart;
        for (const PacedPass& p : g_paced) {
            if (!p.frame) {
                EXPECT_EQ(p.ticks, lastDeadline + c.period - (p.at)) << "the rest of the frame";
                continue;
            }
            const int64_t deadline = frame < 2 ? kFakeStart + static_cast<int64_t>(frame) * kFakeDrawTicks
                                               : kFakeStart + static_cast<int64_t>(frame - 1) * c.period;
            EXPECT_EQ(p.at, deadline) << "frame " << frame;
            if (frame >= 1)
                lastDeadline = kFakeStart + static_cast<int64_t>(frame - 1) * c.period;
            if (frame > 0) {
                EXPECT_EQ(p.step, c.step) << "frame " << frame;
            }
            ++frame;
        }
    }
}

// Against the modelled display (its clock drifting against the CPU's, the timer waking up to a
// millisecond late): every frame stays exactly k refreshes, with the interval k up to 4 and
// phase-locked Presents past it, and the rain steps by k / R; each window on its own monitor's.
TEST_F(PacingTest, EachMonitorShowsEveryFrameForItsCadenceUnderTimerJitter)
{
    struct Monitor {
        RefreshRate rate;
        double driftPpm;
        uint32_t refreshesPerFrame;
        uint32_t interval;
        double startPhase = -1; // at random
    };
    struct {
        const char* name;
        int32_t frameRate;
        std::vector<Monitor> monitors;
    } const cases[] = {
        {"144 Hz about 60: interval 2, no trimming", GF_FRAME_RATE_UP_TO_60, {{{144, 1}, 50, 2, 2}}},
        {"144 Hz, its clock fast", GF_FRAME_RATE_UP_TO_60, {{{144, 1}, -50, 2, 2}}},
        {"144 Hz, the first Present just before a blank", GF_FRAME_RATE_UP_TO_60, {{{144, 1}, 0, 2, 2, 0.84}}},
        {"360 Hz at its rate, its clock 100 ppm fast", GF_FRAME_RATE_DISPLAY, {{{360, 1}, -100, 1, 1, 0.6}}},
        {"360 Hz about 60: 6, phase-locked", GF_FRAME_RATE_UP_TO_60, {{{360, 1}, 30, 6, 1}}},
        {"360 Hz at 30: 12", GF_FRAME_RATE_30, {{{360, 1}, -40, 12, 1}}},
        {"59.94 Hz at its exact rate", GF_FRAME_RATE_DISPLAY, {{{60000, 1001}, 10, 1, 1}}},
        {"two monitors, each on its own cadence", GF_FRAME_RATE_UP_TO_60,
         {{{60, 1}, 20, 1, 1}, {{144, 1}, -30, 2, 2}, {{360, 1}, 45, 6, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun(RunMode::Windowed, PacingSettings(c.frameRate, 1));
        AttachWindows(c.monitors.size());
        std::vector<ModelMonitor> monitors;
        for (const Monitor& m : c.monitors)
            monitors.push_back({m.rate, m.driftPpm, m.startPhase});
        ModelOptions options; // a minute, timer up to 1 ms late, drawing 1 ms
        StartDisplayModel(Run(), monitors, options);
        ASSERT_EQ(RunDisplayModel(Run()), 0);
        const std::vector<ModelShown>& shown = ModelResults();
        ASSERT_EQ(shown.size(), c.monitors.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            const Monitor& m = c.monitors[i];
            SCOPED_TRACE(testing::Message() << "monitor " << i);
            const double framesPerSecond = m.rate.numerator / double(m.rate.denominator) / m.refreshesPerFrame;
            // R / k by the display's clock: a few frames still queued at the end, and its drift.
            const double expected = framesPerSecond * static_cast<double>(options.seconds);
            EXPECT_NEAR(static_cast<double>(shown[i].frames), expected, 4.0 + expected * std::fabs(m.driftPpm) * 1e-6);
            EXPECT_EQ(shown[i].refreshesPerFrame, m.refreshesPerFrame);
            const std::map<int64_t, uint64_t> every = {{m.refreshesPerFrame, shown[i].frames - 1}};
            EXPECT_EQ(shown[i].held, every) << "each frame stays exactly k refreshes";
            EXPECT_EQ(shown[i].late, 0u);
            EXPECT_EQ(shown[i].loopLate, 0u) << "the loop saw no late frame either";
            EXPECT_EQ(shown[i].stepsOffCadence, 0u) << "the rain steps by k / R";
            EXPECT_EQ(shown[i].intervals, std::vector<uint32_t>{m.interval});
        }
    }
}

// Past interval 4 without the display's word (no frame statistics) the CPU deadline alone holds
// the rate: never faster than R / k, and never a spin.
TEST_F(PacingTest, PhaseLockedWindowsWithoutStatisticsKeepTheRateByTheDeadline)
{
    NewRun(RunMode::Windowed, PacingSettings(GF_FRAME_RATE_UP_TO_60, 1));
    AttachWindows(1);
    ModelOptions options;
    options.seconds = 10;
    options.statistics = false;
    StartDisplayModel(Run(), {{{360, 1}, 0}}, options);
    ASSERT_EQ(RunDisplayModel(Run()), 0);
    const ModelShown& shown = ModelResults()[0];
    EXPECT_LE(shown.frames, 60u * 10 + 3);
    EXPECT_GE(shown.frames, 60u * 10 - 3);
}

TEST_F(PacingTest, SlowFramesAreNotFollowedByWaits)
{
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    // Frames of 20 ms at a 60 fps target: always late, so never a wait, not even a zero-length one.
    const auto slowFrame = [](Renderer& r, float step) {
        const bool ok = FakeFrame(r, step);
        g_fakeClock += 200000 - kFakeDrawTicks;
        return ok;
    };
    ASSERT_EQ(RunPacedLoop(Run(), 10, slowFrame), 0);
    EXPECT_EQ(CountPaced(true), 10u);
    EXPECT_EQ(CountPaced(false), 0u);
}

// Input that arrives while the loop waits for a deadline is handled before anything else.
TEST_F(PacingTest, InputDuringAWaitIsHandledAtOnce)
{
    // A key that ends the run: no frame and no wait after it.
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    g_inputAtWait = 2;
    g_inputAction = [] { PostMessageW(g_run->rainWindows[0].window, WM_KEYDOWN, VK_ESCAPE, 0); };
    EXPECT_EQ(RunPacedLoop(Run(), 100), 0);
    EXPECT_EQ(CountPaced(true), 4u);
    for (const PacedPass& p : g_paced)
        EXPECT_FALSE(p.afterInput) << (p.frame ? "a frame" : "a wait") << " after the key that ended the run";

    // A display change: served at once (the refresh rate is read again and the interval follows),
    // then the loop waits out the rest of the frame and draws on time.
    const int64_t period = 166666 - 33;
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    g_inputAtWait = 1;
    g_inputAction = [] {
        g_fakeRefresh[0] = 120;
        PostMessageW(g_run->rainWindows[0].window, WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480));
    };
    EXPECT_EQ(RunPacedLoop(Run(), 4), 0);
    EXPECT_EQ(g_refreshReads, 2u) << "at the start and after the display change";
    ASSERT_EQ(g_paced.size(), 7u); // frame, frame, wait, frame, wait cut short, its rest, frame
    EXPECT_EQ(g_paced[0].interval, 1u) << "60 Hz";
    const int64_t waited = period - kFakeDrawTicks;
    EXPECT_FALSE(g_paced[4].frame);
    EXPECT_EQ(g_paced[4].ticks, waited) << "the wait cut short";
    EXPECT_FALSE(g_paced[5].frame);
    EXPECT_EQ(g_paced[5].ticks, waited - waited / 3) << "the rest of it, no more";
    EXPECT_TRUE(g_paced[6].frame);
    EXPECT_EQ(g_paced[6].at, kFakeStart + 2 * period) << "drawn at its deadline";
    EXPECT_EQ(g_paced[6].interval, 2u) << "120 Hz";
}

// Every window renderer says at its end how many frames it drew over how long; a headless one not.
TEST_F(PacingTest, WindowRendererLogsItsFramesAtTheEnd)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    g_loopWindow = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 160, 120);
    ASSERT_TRUE(AttachRenderer(run, g_loopWindow));
    const LogTail log;
    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, 6), 0);
    g_loopWindow = nullptr;
    const std::string text = log.Text();
    const std::vector<std::vector<std::string>> frames = LogLineFields(text, LOG_FRAMES);
    ASSERT_EQ(frames.size(), 1u) << "one line per renderer: " << text;
    EXPECT_EQ(std::stoull(frames[0][0]), g_loopFrames.size());
    EXPECT_LT(std::stod(frames[0][1]), 30.0);
    // "1 refresh each" (or "2 refreshes each" on a faster display), and the late frames.
    const unsigned long refreshes = std::stoul(frames[0][2]);
    EXPECT_GE(refreshes, 1u);
    EXPECT_EQ(frames[0][3], refreshes == 1 ? "" : "es");
    EXPECT_LE(std::stoull(frames[0][4]), g_loopFrames.size());

    Renderer headless;
    ASSERT_TRUE(headless.InitHeadless(32, 24, Settings(), 1));
    ASSERT_TRUE(headless.Frame(1.0f / 60));
    const LogTail headlessLog;
    headless.Shutdown();
    EXPECT_TRUE(LogLineFields(headlessLog.Text(), LOG_FRAMES).empty()) << headlessLog.Text();
}

// ---- dark after a while ----

// What the loop did once the saver could go dark: the black pictures shown (by which renderer, at
// which time of the fake clock) and the message waits; the user's key comes at the third wait.
struct BlackShown {
    Renderer* renderer;
    int64_t at;
};
std::vector<BlackShown> g_blackShown;
std::vector<DWORD> g_darkWaits;
void (*g_atFirstDarkWait)() = nullptr;

bool RecordBlack(Renderer& renderer)
{
    g_blackShown.push_back({&renderer, g_fakeClock});
    return true;
}

void WaitInTheDark(DWORD timeoutMs)
{
    g_darkWaits.push_back(timeoutMs);
    if (g_darkWaits.size() == 1 && g_atFirstDarkWait)
        g_atFirstDarkWait();
    if (g_darkWaits.size() == 3)
        PostMessageW(g_run->rainWindows.front().window, WM_KEYDOWN, 'Q', 0);
    if (g_darkWaits.size() > 50)
        PostQuitMessage(99); // a loop that never ends
}

// Each frame takes ten seconds of the fake clock: two windows reach a minute in three passes.
constexpr int64_t kTenSeconds = 10 * kPacingTicksPerSecond;
bool TenSecondFrame(Renderer& renderer, float step)
{
    const bool ok = FakeFrame(renderer, step);
    g_fakeClock += kTenSeconds - kFakeDrawTicks;
    return ok;
}

class DarkTest : public PacingTest {
protected:
    void SetUp() override
    {
        PacingTest::SetUp();
        g_blackShown.clear();
        g_darkWaits.clear();
        g_atFirstDarkWait = nullptr;
        g_shellSeams.showBlack = RecordBlack;
        g_shellSeams.waitForMessages = WaitInTheDark;
    }
};

Settings DarkAfter(int32_t minutes)
{
    Settings settings;
    settings.blankAfterMinutes = minutes;
    return settings;
}

// Only the saver goes dark, at its minute: every window black once, then no frame and no frame
// deadline, only the waits for messages of a hidden loop, until a key ends the run as always.
TEST_F(DarkTest, OnlyTheSaverGoesDarkAtItsMinuteAndWaitsForInput)
{
    struct Case {
        const char* what;
        RunMode mode;
        int32_t minutes;
        bool dark;
    };
    const Case cases[] = {
        {"the saver after a minute", RunMode::Saver, 1, true},
        {"the saver by default", RunMode::Saver, 0, false},
        {"the hosted preview", RunMode::Preview, 1, false},
        {"the development window", RunMode::Windowed, 1, false},
    };
    const int64_t aMinute = 60 * kPacingTicksPerSecond;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopingRun& run = NewRun(c.mode, DarkAfter(c.minutes));
        g_blackShown.clear();
        g_darkWaits.clear();
        AttachWindows(2);
        const LogTail log;
        // Twelve frames take two minutes; a run that goes dark never gets there and ends by the key.
        EXPECT_EQ(RunPacedLoop(run, c.dark ? 1000 : 12, TenSecondFrame), 0);
        const std::vector<std::vector<std::string>> darkLines = LogLineFields(log.Text(), LOG_SHELL_DARK);
        if (!c.dark) {
            EXPECT_EQ(CountPaced(true), 12u);
            EXPECT_TRUE(g_blackShown.empty());
            EXPECT_TRUE(darkLines.empty()) << log.Text();
            continue;
        }
        ASSERT_EQ(CountPaced(true), 6u) << "three passes of two windows before the minute";
        for (const PacedPass& p : g_paced) {
            EXPECT_TRUE(p.frame) << "no frame deadline is waited for: the frames are late, then it is dark";
            EXPECT_LT(p.at, kFakeStart + aMinute);
        }
        ASSERT_EQ(g_blackShown.size(), 2u) << "each window once";
        EXPECT_NE(g_blackShown[0].renderer, g_blackShown[1].renderer);
        for (const BlackShown& b : g_blackShown)
            EXPECT_EQ(b.at, kFakeStart + aMinute);
        EXPECT_EQ(g_darkWaits, (std::vector<DWORD>{kHiddenWaitMs, kHiddenWaitMs, kHiddenWaitMs}))
            << "the loop waits for messages, and the key that came during the third ends the run";
        ASSERT_EQ(darkLines.size(), 1u) << log.Text();
        EXPECT_EQ(darkLines[0][0], "1");
    }
}

// Windows that a monitor change resized or made show black once told again.
TEST_F(DarkTest, AfterAMonitorChangeEveryWindowShowsBlackAgain)
{
    NewRun(RunMode::Saver, DarkAfter(1));
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    UseMonitorSeams(FakeMonitors, RecordOnlyInit);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    g_atFirstDarkWait = [] {
        PostMessageW(g_run->rainWindows.front().window, WM_DISPLAYCHANGE, 32, MAKELPARAM(400, 200));
    };
    EXPECT_EQ(RunPacedLoop(Run(), 1000, TenSecondFrame), 0);
    ASSERT_EQ(g_blackShown.size(), 4u) << "two windows at the minute, and both again after the change";
    EXPECT_EQ(g_darkWaits.size(), 3u);
}

TEST(FrameStep, IsTheCounterTimeCappedAtATenthOfASecond)
{
    const int64_t hz = 10000000;
    struct {
        int64_t ticks;
        float seconds;
    } const cases[] = {
        {0, 0.0f},
        {hz / 40, 0.025f},
        {hz / 10, 0.1f},
        {2 * hz, 0.1f},    // after a pause of two seconds
        {-hz / 100, -0.01f}, // not limited from below
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FrameStepSeconds(c.ticks, hz), c.seconds) << c.ticks;
    const float capped = FrameStepSeconds(2 * hz, hz);
    uint32_t bits;
    std::memcpy(&bits, &capped, sizeof(bits));
    EXPECT_EQ(bits, 0x3DCCCCCDu);
}

} // namespace
