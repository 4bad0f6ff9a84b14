// session_watch_test.cpp - the session's lock and connection (session_watch.cpp): the changes that
// decide whether the run draws, each with its log line; no frame while the session is locked; the
// registration, which follows the run's first window and whose failure is logged once.
#include <windows.h>

#include <wtsapi32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_file.h"
#include "shell/looping_run.h"
#include "shell/saver_windows.h"
#include "shell/session_watch.h"
#include "shell/shell_seams.h"
#include "shell_test_support.h"

namespace {

std::vector<std::string> SessionLines(const std::string& text)
{
    return LinesOf(text, {LOG_SESSION_NOTIFICATION_FAILED, LOG_SESSION_LOCKED, LOG_SESSION_LOCKED_DRAWING_STOPS,
                          LOG_SESSION_UNLOCKED, LOG_SESSION_DISCONNECTED, LOG_SESSION_DISCONNECTED_DRAWING_STOPS,
                          LOG_SESSION_CONNECTED, LOG_SESSION_DRAWING_RESUMES});
}

std::string Disconnected(const char* kind, bool drawingStops)
{
    return FormatLogText(drawingStops ? LOG_SESSION_DISCONNECTED_DRAWING_STOPS : LOG_SESSION_DISCONNECTED, kind);
}

TEST_F(ShellTest, SessionChangesDecideWhetherTheRunDraws)
{
    using Lines = std::vector<std::string>;
    const std::string consoleConnected = FormatLogText(LOG_SESSION_CONNECTED, LOG_SESSION_CONSOLE);
    const std::string remoteConnected = FormatLogText(LOG_SESSION_CONNECTED, LOG_SESSION_REMOTE);
    struct {
        const char* name;
        WPARAM event;
        bool hiddenAfter;
        Lines lines;
    } const steps[] = {
        {"lock", WTS_SESSION_LOCK, true, {LOG_SESSION_LOCKED_DRAWING_STOPS}},
        {"lock again", WTS_SESSION_LOCK, true, {}},
        {"unlock", WTS_SESSION_UNLOCK, false, {LOG_SESSION_UNLOCKED, LOG_SESSION_DRAWING_RESUMES}},
        {"unlock again", WTS_SESSION_UNLOCK, false, {}},
        {"console disconnect", WTS_CONSOLE_DISCONNECT, true, {Disconnected(LOG_SESSION_CONSOLE, true)}},
        {"console connect", WTS_CONSOLE_CONNECT, false, {consoleConnected, LOG_SESSION_DRAWING_RESUMES}},
        {"remote disconnect", WTS_REMOTE_DISCONNECT, true, {Disconnected(LOG_SESSION_REMOTE, true)}},
        {"remote connect", WTS_REMOTE_CONNECT, false, {remoteConnected, LOG_SESSION_DRAWING_RESUMES}},
        {"logon changes nothing", WTS_SESSION_LOGON, false, {}},
        // A locked session left remotely and taken back at the console stays locked until unlocked.
        {"lock before leaving", WTS_SESSION_LOCK, true, {LOG_SESSION_LOCKED_DRAWING_STOPS}},
        {"remote disconnect while locked", WTS_REMOTE_DISCONNECT, true, {Disconnected(LOG_SESSION_REMOTE, false)}},
        {"console connect, still locked", WTS_CONSOLE_CONNECT, true, {consoleConnected}},
        {"unlock at last", WTS_SESSION_UNLOCK, false, {LOG_SESSION_UNLOCKED, LOG_SESSION_DRAWING_RESUMES}},
    };
    for (RunMode mode : {RunMode::Saver, RunMode::Windowed, RunMode::Preview}) {
        SCOPED_TRACE(static_cast<int>(mode));
        NewRun(mode);
        HWND window = MakeWindow(WS_POPUP, 0, 0, 40, 30);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const LogTail log;
            EXPECT_EQ(SendMessageW(window, WM_WTSSESSION_CHANGE, step.event, 1), 0);
            EXPECT_EQ(SessionHidesDrawing(Run().session), step.hiddenAfter);
            EXPECT_EQ(SessionLines(log.Text()), step.lines);
        }
    }
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, NothingIsDrawnWhileTheSessionIsLocked)
{
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    SendMessageW(Run().rainWindows[0].window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);

    const auto unlock = [] { SendMessageW(g_run->rainWindows[0].window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1); };
    EXPECT_EQ(RunLoopWithUser(Run(), unlock, 400, 3), 0);
    EXPECT_FALSE(g_watchdogFired);
    size_t drawnWhileLocked = 0;
    for (const LoopFrame& f : g_loopFrames)
        drawnWhileLocked += f.sessionHidden || !f.userActed ? 1 : 0;
    EXPECT_EQ(drawnWhileLocked, 0u);
    ASSERT_GE(g_loopFrames.size(), 3u) << "drawing did not resume after the unlock";
    EXPECT_LE(g_loopFrames[0].step, 0.1f) << "the rain goes on where it stopped";
    ExpectTheLoopWaitedWhileHidden();
}

// What the session registration seams were asked, and whether the window was still alive then.
struct SessionCall {
    bool registering;
    HWND window;
    bool alive;
};
std::vector<SessionCall> g_sessionCalls;
bool g_sessionRegistrationFails = false;

bool RecordingRegisterSession(HWND window)
{
    g_sessionCalls.push_back({true, window, IsWindow(window) != FALSE});
    if (g_sessionRegistrationFails)
        SetLastError(ERROR_ACCESS_DENIED);
    return !g_sessionRegistrationFails;
}

void RecordingUnregisterSession(HWND window) { g_sessionCalls.push_back({false, window, IsWindow(window) != FALSE}); }

// The run registers its first window, moves the registration to the new first window when a monitor
// change replaces it (dropping the old one while that window still exists) and drops it at the end.
// A registration that fails is logged once per run, and the run draws as before.
TEST_F(ShellTest, SessionRegistrationFollowsTheFirstWindowAndItsFailureIsLoggedOnce)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "registration fails" : "registration works");
        NewRun(RunMode::Saver);
        g_sessionCalls.clear();
        g_sessionRegistrationFails = fails;
        g_shellSeams.registerSession = RecordingRegisterSession;
        g_shellSeams.unregisterSession = RecordingUnregisterSession;
        g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
        UseMonitorSeams(FakeMonitors);
        ASSERT_TRUE(CreateSaverWindows(Run()));
        const HWND firstBefore = Run().rainWindows[0].window;
        g_fakeMonitors = {{400, 0, 496, 72}}; // neither window stays
        SendMessageW(firstBefore, WM_DISPLAYCHANGE, 32, MAKELPARAM(496, 136));

        const LogTail log;
        EXPECT_EQ(RunLoopWithUser(Run(), [] {}, 1, 2), 0);
        EXPECT_FALSE(g_watchdogFired);
        EXPECT_GE(g_loopFrames.size(), 2u) << "the registration changed the drawing";
        ASSERT_EQ(g_windowsAtFirstFrame.size(), 1u);
        const HWND firstAfter = g_windowsAtFirstFrame[0].window;
        ASSERT_NE(firstAfter, firstBefore);

        std::vector<SessionCall> expected = {{true, firstBefore, true}};
        if (!fails)
            expected.push_back({false, firstBefore, true});
        expected.push_back({true, firstAfter, true});
        if (!fails)
            expected.push_back({false, firstAfter, true});
        ASSERT_EQ(g_sessionCalls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_sessionCalls[i].registering, expected[i].registering);
            EXPECT_EQ(g_sessionCalls[i].window, expected[i].window);
            EXPECT_TRUE(g_sessionCalls[i].alive) << "a registration outlived its window";
        }
        const std::vector<std::string> failed = {FormatLogText(LOG_SESSION_NOTIFICATION_FAILED, 5UL)};
        EXPECT_EQ(SessionLines(log.Text()), fails ? failed : std::vector<std::string>{});
    }
    g_sessionRegistrationFails = false;
}

} // namespace
