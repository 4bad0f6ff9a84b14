// frame_loop_test.cpp - the frame loop (frame_loop.cpp): its end on input or on renderers that cannot
// draw, with the teardown and the pointer shown again; no frame while the window is minimised, and
// the rain going on with one capped step; the run ending as a failed start when a monitor change
// leaves no renderer; the waits for each frame's deadline on a fake clock, input served during a
// wait; each window renderer's frame count at the end; the saver going dark after its minutes,
// and only the saver; the capped time step.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

TEST_F(PacingTest, LoopWaitsForEachFramesDeadlineAtTheTargetRate)
{
    struct {
        const char* name;
        int32_t frameRate, powerSaver;
        PowerStatusFields power;
        int64_t period;
    } const cases[] = {
        {"the default on mains", GF_FRAME_RATE_UP_TO_60, 1, {1, 1, 0}, 166666},
        {"the default on battery", GF_FRAME_RATE_UP_TO_60, 1, {0, 0, 0}, 333333},
        {"the default with battery saver", GF_FRAME_RATE_UP_TO_60, 1, {1, 1, 1}, 333333},
        {"on battery with the power saver off", GF_FRAME_RATE_UP_TO_60, 0, {0, 0, 0}, 166666},
        {"30 a second on mains", GF_FRAME_RATE_30, 1, {1, 1, 0}, 333333},
        {"the display's rate, 60 Hz", GF_FRAME_RATE_DISPLAY, 1, {1, 1, 0}, 166666},
    };
    constexpr size_t kFrames = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun(RunMode::Windowed, PacingSettings(c.frameRate, c.powerSaver));
        g_fakePower = c.power;
        AttachWindows(1);
        ASSERT_EQ(RunPacedLoop(Run(), kFrames), 0);

        ASSERT_EQ(CountPaced(true), kFrames);
        EXPECT_EQ(CountPaced(false), kFrames - 1) << "one wait between two frames, none repeated";
        size_t frame = 0;
        for (const PacedPass& p : g_paced) {
            if (!p.frame) {
                EXPECT_EQ(p.ticks, c.period - kFakeDrawTicks) << "the rest of the frame";
                continue;
            }
            EXPECT_EQ(p.at, kFakeStart + static_cast<int64_t>(frame) * c.period) << "frame " << frame;
            if (frame > 0) { // the rain moves by the time that passed
                EXPECT_NEAR(p.step, c.period / 1e7, 1e-6) << "frame " << frame;
            }
            ++frame;
        }
    }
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
    const int64_t period = 166666;

    // A key that ends the run: no frame and no wait after it.
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    g_inputAtWait = 2;
    g_inputAction = [] { PostMessageW(g_run->rainWindows[0].window, WM_KEYDOWN, VK_ESCAPE, 0); };
    EXPECT_EQ(RunPacedLoop(Run(), 100), 0);
    EXPECT_EQ(CountPaced(true), 3u);
    for (const PacedPass& p : g_paced)
        EXPECT_FALSE(p.afterInput) << (p.frame ? "a frame" : "a wait") << " after the key that ended the run";

    // A display change: served at once (the refresh rate is read again and the interval follows),
    // then the loop waits out the rest of the frame and draws on time.
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    g_inputAtWait = 1;
    g_inputAction = [] {
        g_fakeRefresh[0] = 120;
        PostMessageW(g_run->rainWindows[0].window, WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480));
    };
    EXPECT_EQ(RunPacedLoop(Run(), 4), 0);
    EXPECT_EQ(g_refreshReads, 2u) << "at the start and after the display change";
    ASSERT_EQ(g_paced.size(), 8u);
    EXPECT_EQ(g_paced[0].interval, 1u) << "60 Hz";
    const int64_t waited = period - kFakeDrawTicks;
    EXPECT_FALSE(g_paced[3].frame);
    EXPECT_EQ(g_paced[3].ticks, waited) << "the wait cut short";
    EXPECT_FALSE(g_paced[4].frame);
    EXPECT_EQ(g_paced[4].ticks, waited - waited / 3) << "the rest of it, no more";
    EXPECT_TRUE(g_paced[5].frame);
    EXPECT_EQ(g_paced[5].at, kFakeStart + 2 * period) << "drawn at its deadline";
    EXPECT_EQ(g_paced[5].interval, 2u) << "120 Hz";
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
