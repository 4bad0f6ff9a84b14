// shell_test_support.cpp - the shell tests' shared fixture and stand-ins (see shell_test_support.h).
#include "shell_test_support.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "render/renderer.h"
#include "shell/frame_loop.h"
#include "shell/session_watch.h"

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

int CursorDisplayCount()
{
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

int TakeQuitMessages()
{
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ++count;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return count;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

PlanRect ToPlanRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::vector<HWND> RainWindowsOf(const LoopingRun& run)
{
    std::vector<HWND> windows;
    for (const RainWindow& entry : run.rainWindows)
        windows.push_back(entry.window);
    return windows;
}

LoopingRun* g_run = nullptr;

// ---- stand-ins for ShellSeams ----

std::vector<RECT> g_fakeMonitors;
size_t g_fakePrimary = 0;

void FakeMonitors(std::vector<PlanMonitor>& monitors)
{
    monitors.clear();
    for (size_t i = 0; i < g_fakeMonitors.size(); ++i) {
        PlanMonitor monitor;
        monitor.rect = ToPlanRect(g_fakeMonitors[i]);
        monitor.primary = i == g_fakePrimary;
        monitors.push_back(monitor);
    }
}
void NoMonitors(std::vector<PlanMonitor>&) {}

std::vector<InitCall> g_initCalls;
int g_failingInit = -1;

bool RecordingInit(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed)
{
    const int index = static_cast<int>(g_initCalls.size());
    g_initCalls.push_back({window, WindowRect(window), IsWindowVisible(window) != FALSE, seed});
    if (g_failingInit == -2 || g_failingInit == index)
        return false;
    return kRealShellSeams.initRenderer(renderer, window, settings, seed);
}

bool NeverReadyInit(Renderer&, HWND, const Settings&, uint64_t) { return true; }

bool RecordOnlyInit(Renderer&, HWND window, const Settings&, uint64_t seed)
{
    g_initCalls.push_back({window, WindowRect(window), IsWindowVisible(window) != FALSE, seed});
    return true;
}

void UseMonitorSeams(void (*collect)(std::vector<PlanMonitor>&), bool (*init)(Renderer&, HWND, const Settings&, uint64_t))
{
    g_shellSeams.collectMonitors = collect;
    g_shellSeams.initRenderer = init;
}

// ---- the frame loop, recorded ----

std::vector<LoopFrame> g_loopFrames;
std::vector<DWORD> g_waitTimeouts;
HWND g_loopWindow = nullptr;
std::vector<WindowSeen> g_windowsAtFirstFrame;
std::vector<HWND> g_watchedWindows;
std::vector<bool> g_watchedAliveAtFirstFrame;
bool g_watchdogFired = false;

namespace {

bool g_userActed = false;
size_t g_framesAfterActing = 0; // the loop ends after this many frames once the timer has acted

// A loop that neither ends nor waits as it should must fail the test within seconds, not hang it
// until the test's timeout: past these many frames or waits (far more than any test needs; a wait
// is at most 100 ms) the watchdog ends the loop with its own exit code.
constexpr size_t kWatchdogFrames = 300;
constexpr size_t kWatchdogWaits = 50;
constexpr int kWatchdogExitCode = 99;

void WatchLoopPasses()
{
    if (g_watchdogFired || (g_loopFrames.size() <= kWatchdogFrames && g_waitTimeouts.size() <= kWatchdogWaits))
        return;
    g_watchdogFired = true;
    PostQuitMessage(kWatchdogExitCode);
}

void RecordWindowsAtFirstFrame()
{
    g_windowsAtFirstFrame.clear();
    for (const RainWindow& entry : g_run->rainWindows) {
        HWND window = entry.window;
        g_windowsAtFirstFrame.push_back({window, WindowRect(window), IsWindowVisible(window) != FALSE,
                                         (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
                                         entry.renderer.get(), entry.renderer->Width(), entry.renderer->Height()});
    }
    g_watchedAliveAtFirstFrame.clear();
    for (HWND window : g_watchedWindows)
        g_watchedAliveAtFirstFrame.push_back(IsWindow(window) != FALSE);
}

bool RecordingFrame(Renderer& renderer, float step)
{
    if (g_loopFrames.empty())
        RecordWindowsAtFirstFrame();
    g_loopFrames.push_back({&renderer, step, g_loopWindow && IsIconic(g_loopWindow) != FALSE,
                            g_run->display.displayOff, SessionHidesDrawing(g_run->session), g_userActed});
    size_t after = 0;
    for (const LoopFrame& f : g_loopFrames)
        after += f.userActed ? 1 : 0;
    if (after >= g_framesAfterActing)
        RequestQuit(*g_run);
    WatchLoopPasses();
    return kRealShellSeams.drawFrame(renderer, step);
}

void RecordingWait(DWORD timeoutMs)
{
    g_waitTimeouts.push_back(timeoutMs);
    WatchLoopPasses();
    kRealShellSeams.waitForMessages(timeoutMs);
}

// Ends a loop that dispatches messages but never reaches the seams.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    PostQuitMessage(kWatchdogExitCode);
}

void (*g_userAction)() = nullptr;
void CALLBACK ActAsUser(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    g_userAction();
    g_userActed = true;
}

// Loose: a loop that spun instead of waiting would pass thousands of times in this while.
constexpr size_t kMostWaitsWhileHidden = 40;

} // namespace

int RunLoopWithUser(LoopingRun& run, void (*action)(), UINT delayMs, size_t framesAfterActing)
{
    g_loopFrames.clear();
    g_waitTimeouts.clear();
    g_watchdogFired = false;
    g_userActed = false;
    g_userAction = action;
    g_framesAfterActing = framesAfterActing;
    g_windowsAtFirstFrame.clear();
    g_shellSeams.drawFrame = RecordingFrame;
    g_shellSeams.waitForMessages = RecordingWait;
    const UINT_PTR act = SetTimer(nullptr, 0, delayMs, ActAsUser);
    const UINT_PTR giveUp = SetTimer(nullptr, 0, 20000, GiveUp);
    const int code = RunFrameLoop(run);
    KillTimer(nullptr, act);
    KillTimer(nullptr, giveUp);
    return code;
}

void ExpectTheLoopWaitedWhileHidden()
{
    EXPECT_GE(g_waitTimeouts.size(), 1u);
    EXPECT_LE(g_waitTimeouts.size(), kMostWaitsWhileHidden);
    const std::set<DWORD> timeouts(g_waitTimeouts.begin(), g_waitTimeouts.end());
    EXPECT_EQ(timeouts, std::set<DWORD>{100}) << "the hidden loop looks again every 100 ms";
}

// ---- frame pacing ----

int64_t g_fakeClock = 0;
std::vector<PacedPass> g_paced;
size_t g_inputAtWait = SIZE_MAX;
void (*g_inputAction)() = nullptr;
PowerStatusFields g_fakePower = {1, 1, 0};
std::vector<uint32_t> g_fakeRefresh;
size_t g_refreshReads = 0;

namespace {

size_t g_pacedFrames = 0; // the loop ends after this many frames
bool g_inputDone = false;

void WatchPacedPasses()
{
    if (g_paced.size() == 1000)
        PostQuitMessage(kWatchdogExitCode); // a loop that never waits or never ends
}

int64_t FakeClock() { return g_fakeClock; }

void FakeDeadlineWait(int64_t ticks)
{
    const bool input = CountPaced(false) == g_inputAtWait;
    g_paced.push_back({false, g_fakeClock, ticks, 0.0f, 0, g_inputDone});
    if (input) {
        g_inputAction();
        g_inputDone = true;
        g_fakeClock += ticks / 3;
    } else {
        g_fakeClock += std::max<int64_t>(ticks, 0);
    }
    WatchPacedPasses();
}

bool FakePowerStatus(PowerStatusFields& status)
{
    status = g_fakePower;
    return true;
}

RefreshRate FakeRefresh(HWND window)
{
    ++g_refreshReads;
    for (size_t i = 0; g_run && i < g_run->rainWindows.size() && i < g_fakeRefresh.size(); ++i)
        if (g_run->rainWindows[i].window == window)
            return {g_fakeRefresh[i], 1};
    return {0, 1};
}

} // namespace

size_t CountPaced(bool frames)
{
    size_t n = 0;
    for (const PacedPass& p : g_paced)
        n += p.frame == frames ? 1 : 0;
    return n;
}

bool FakeFrame(Renderer& renderer, float step)
{
    g_paced.push_back({true, g_fakeClock, 0, step, renderer.SyncInterval(), g_inputDone});
    g_fakeClock += kFakeDrawTicks;
    if (CountPaced(true) == g_pacedFrames)
        RequestQuit(*g_run);
    WatchPacedPasses();
    return true;
}

void UsePacingSeams()
{
    g_shellSeams.readPowerStatus = FakePowerStatus;
    g_shellSeams.monitorRefreshRate = FakeRefresh;
}

int RunPacedLoop(LoopingRun& run, size_t frames, bool (*draw)(Renderer&, float))
{
    g_paced.clear();
    g_pacedFrames = frames;
    g_fakeClock = kFakeStart;
    g_inputDone = false;
    g_refreshReads = 0;
    UsePacingSeams();
    g_shellSeams.readClock = FakeClock;
    g_shellSeams.drawFrame = draw;
    g_shellSeams.waitForDeadline = FakeDeadlineWait;
    return RunFrameLoop(run);
}

Settings PacingSettings(int32_t frameRate, int32_t powerSaver)
{
    Settings settings;
    settings.frameRate = frameRate;
    settings.powerSaverOnBattery = powerSaver;
    return settings;
}

void AttachPacedWindows(LoopingRun& run, size_t count, HWND (*make)(int index))
{
    g_shellSeams.initRenderer = NeverReadyInit;
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(AttachRenderer(run, make(static_cast<int>(i))));
}

PacingTest* PacingTest::self_ = nullptr;
