// shell_test_support.h - what the shell's tests share: the fixture that gives each test a fresh
// LoopingRun (built as RunLoopingMode builds it) and takes its windows, the pointer and the seams
// back afterwards; stand-ins for ShellSeams (monitors, renderers that fail or are never ready); a
// frame loop recorded through the seams, with a thread timer playing the user; and a frame loop on
// a fake clock with the power status and the refresh rates stood in.
//
// The stand-ins reach the run a test drives through g_run; every global here is reset by the
// fixtures' SetUp or by the function that runs the loop. Runs under Wine on the test bench; the
// renderers that are real draw into small windows.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "shell/frame_pacing.h"
#include "shell/looping_run.h"
#include "shell/monitor_plan.h"
#include "shell/run_mode.h"
#include "shell/shell_seams.h"
#include "shell/shell_window.h"

class Renderer;

HINSTANCE Instance();

// ShowCursor returns the new display count; one step up and back reads it without changing it.
int CursorDisplayCount();

// Handles everything in the thread's queue (default handling posts some commands to itself) and
// says how many quit messages were among it.
int TakeQuitMessages();

bool SameRect(const RECT& a, const RECT& b);
std::string Describe(const RECT& r);
RECT WindowRect(HWND window);
PlanRect ToPlanRect(const RECT& r);
std::vector<HWND> RainWindowsOf(const LoopingRun& run);

// The run the test drives; the seam stand-ins below reach it here.
extern LoopingRun* g_run;

// ---- stand-ins for ShellSeams ----

extern std::vector<RECT> g_fakeMonitors;
extern size_t g_fakePrimary; // which of g_fakeMonitors is the main monitor
void FakeMonitors(std::vector<PlanMonitor>& monitors);
void NoMonitors(std::vector<PlanMonitor>&);

// What the renderer stand-ins saw of each window they were asked to initialise.
struct InitCall {
    HWND window;
    RECT rect;
    bool visible;
    uint64_t seed;
};
extern std::vector<InitCall> g_initCalls;
extern int g_failingInit; // index of the call that fails; -1 none, -2 every call

// Records the call, then initialises the real renderer unless g_failingInit says it fails.
bool RecordingInit(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed);

// A renderer that is "attached" without being initialised: its Frame returns false at once.
bool NeverReadyInit(Renderer&, HWND, const Settings&, uint64_t);

// Records the call like RecordingInit and attaches a renderer that is never initialised: the
// windows' layout can be checked without a device per window.
bool RecordOnlyInit(Renderer&, HWND window, const Settings&, uint64_t seed);

void UseMonitorSeams(void (*collect)(std::vector<PlanMonitor>&),
                     bool (*init)(Renderer&, HWND, const Settings&, uint64_t) = kRealShellSeams.initRenderer);

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterWindowClassOnce(Instance());
        TakeQuitMessages();
        cursorCountAtStart_ = CursorDisplayCount();
        g_fakeMonitors.clear();
        g_fakePrimary = 0;
        g_initCalls.clear();
        g_failingInit = -1;
        NewRun(RunMode::Saver);
    }

    void TearDown() override
    {
        EndRun();
        g_shellSeams = kRealShellSeams;
        while (CursorDisplayCount() < cursorCountAtStart_)
            ShowCursor(TRUE);
        TakeQuitMessages();
    }

    // A fresh run in place of the last one, whose windows go first.
    LoopingRun& NewRun(RunMode mode, const Settings& settings = Settings())
    {
        EndRun();
        run_ = std::make_unique<LoopingRun>(mode, Instance(), settings);
        g_run = run_.get();
        return *run_;
    }

    LoopingRun& Run() { return *run_; }

    // A window of the run without a renderer, not shown unless asked (so no system mouse moves).
    HWND MakeWindow(DWORD style, int x, int y, int width, int height, const wchar_t* title = L"test")
    {
        HWND window = CreateShellWindow(Run(), 0, title, style, x, y, width, height, nullptr);
        extraWindows_.push_back(window);
        return window;
    }

    int cursorCountAtStart_ = 0;

private:
    // Every window points to its run: all of them go before the run does.
    void EndRun()
    {
        if (run_)
            DestroyAll(*run_);
        for (HWND window : extraWindows_)
            if (IsWindow(window))
                DestroyWindow(window);
        extraWindows_.clear();
        run_.reset();
        g_run = nullptr;
        TakeQuitMessages();
    }

    std::unique_ptr<LoopingRun> run_;
    std::vector<HWND> extraWindows_;
};

// ---- the frame loop, recorded ----

// What the loop did, seen through ShellSeams: each frame with its step and what was to be seen at
// the time, and each wait's timeout. A thread timer plays the user; the loop dispatches it.
struct LoopFrame {
    Renderer* renderer;
    float step;
    bool windowIconic;
    bool displayOff;
    bool sessionHidden; // locked or disconnected
    bool userActed;     // the timer's action had happened
};
extern std::vector<LoopFrame> g_loopFrames;
extern std::vector<DWORD> g_waitTimeouts;
extern HWND g_loopWindow; // the window whose minimised state each frame records; null for none
// The run's windows as the first frame found them (the loop's teardown destroys them all).
struct WindowSeen {
    HWND window;
    RECT rect;
    bool visible, topmost;
    Renderer* renderer;
    uint32_t width, height;
};
extern std::vector<WindowSeen> g_windowsAtFirstFrame;
// Windows whose existence the first frame records in g_watchedAliveAtFirstFrame.
extern std::vector<HWND> g_watchedWindows;
extern std::vector<bool> g_watchedAliveAtFirstFrame;

// A loop that neither ends nor waits as it should must fail the test within seconds, not hang it
// until the test's timeout: past a few hundred frames or fifty waits (far more than any test needs)
// the watchdog ends the loop with its own exit code and sets this.
extern bool g_watchdogFired;

constexpr size_t kNeverEndsByItself = SIZE_MAX;

// Runs the frame loop of `run` with the recording seams; `action` runs from a timer after
// `delayMs`, and the loop ends `framesAfterActing` frames after it.
int RunLoopWithUser(LoopingRun& run, void (*action)(), UINT delayMs, size_t framesAfterActing);

// While nothing could be seen the loop waited, looking again every 100 ms.
void ExpectTheLoopWaitedWhileHidden();

// ---- frame pacing ----

// A loop on a fake clock: each frame takes kFakeDrawTicks and each deadline wait returns when its
// time is up, or (at the wait numbered g_inputAtWait) a third of the way, after g_inputAction posted
// a message as input would. So the test sees exactly when frames were drawn and which waits were asked.
constexpr int64_t kFakeDrawTicks = 20000; // 2 ms
constexpr int64_t kFakeStart = 1000000000;
extern int64_t g_fakeClock;
struct PacedPass {
    bool frame;     // a frame, else a deadline wait
    int64_t at;     // the fake clock when it began
    int64_t ticks;  // the wait asked for
    float step;     // the frame's step
    uint32_t interval; // the frame's sync interval
    bool afterInput;
};
extern std::vector<PacedPass> g_paced;
extern size_t g_inputAtWait; // the wait cut short by input
extern void (*g_inputAction)();
extern PowerStatusFields g_fakePower;
extern std::vector<uint32_t> g_fakeRefresh; // by the run's window order; 0 for other windows
extern size_t g_refreshReads;

size_t CountPaced(bool frames);

// The fake clock's frame: records the pass, takes kFakeDrawTicks and ends the loop after the
// number of frames RunPacedLoop was asked for.
bool FakeFrame(Renderer& renderer, float step);

// The power status and the refresh rates from g_fakePower and g_fakeRefresh.
void UsePacingSeams();

// Runs the frame loop of `run` on the fake clock until `frames` frames were drawn.
int RunPacedLoop(LoopingRun& run, size_t frames, bool (*draw)(Renderer&, float) = FakeFrame);

Settings PacingSettings(int32_t frameRate, int32_t powerSaver);

// A window with a renderer that is never initialised (the fake frames draw nothing).
void AttachPacedWindows(LoopingRun& run, size_t count, HWND (*make)(int index));

class PacingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        g_fakePower = {1, 1, 0};
        g_fakeRefresh = {60, 60, 60, 60};
        g_inputAtWait = SIZE_MAX;
        g_inputAction = nullptr;
        self_ = this;
    }
    void TearDown() override
    {
        self_ = nullptr;
        ShellTest::TearDown();
    }
    void AttachWindows(size_t count)
    {
        AttachPacedWindows(Run(), count, [](int i) { return self_->MakeWindow(WS_POPUP, 200 * i, 0, 40, 30); });
    }
    static PacingTest* self_;
};

// The notification the system sends for a power setting (GUID_CONSOLE_DISPLAY_STATE: 0 off, 1 on,
// 2 dimmed), laid out as POWERBROADCAST_SETTING with a DWORD of data.
struct DisplayStateMessage {
    GUID setting;
    DWORD length;
    DWORD state;
};
static_assert(offsetof(POWERBROADCAST_SETTING, Data) == offsetof(DisplayStateMessage, state), "same layout");
