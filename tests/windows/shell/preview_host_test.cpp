// preview_host_test.cpp - the /p preview's host (preview_host.cpp): the desktop window, the shell's
// window and a handle that is no window are refused with their line and the run fails to start,
// while an ordinary window hosts the preview; and a host that goes while its preview's window lives
// on (as Wine leaves it when the host's process is killed) ends the run.
//
// Wine has no shell window: the seam's stand-in names a window of the test's as the shell's. The
// renderers are attached without a device (RecordOnlyInit), so any bench runs these.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "log_file.h"
#include "shell/looping_mode.h"
#include "shell/preview_host.h"
#include "shell_test_support.h"

namespace {

HWND g_fakeShellWindow = nullptr;
HWND FakeShellWindow() { return g_fakeShellWindow; }

unsigned long long HandleValue(HWND window)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window));
}

TEST_F(ShellTest, PreviewRefusesTheDesktopTheShellAndHandlesOfNoWindow)
{
    g_fakeShellWindow = MakeWindow(WS_POPUP, 0, 0, 160, 120, L"the shell");
    g_shellSeams.shellWindow = FakeShellWindow;
    g_shellSeams.initRenderer = RecordOnlyInit; // never ready: a preview that starts ends at its first frame
    const HWND ordinary = MakeWindow(WS_POPUP, 200, 0, 160, 120, L"the display settings");
    const struct {
        const char* name;
        HWND host;
        const char* refusal; // null: it hosts the preview
    } cases[] = {
        {"the desktop window", GetDesktopWindow(), LOG_SHELL_HOST_DESKTOP},
        {"the shell's window", g_fakeShellWindow, LOG_SHELL_HOST_SHELL},
        {"no window", reinterpret_cast<HWND>(static_cast<uintptr_t>(12345)), LOG_SHELL_HOST_NOT_A_WINDOW},
        {"an ordinary window", ordinary, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_initCalls.clear();
        const LogTail log;
        const int code = RunLoopingMode(Instance(), RunMode::Preview, c.host, Settings());
        const std::string text = log.Text();
        const std::string refused = FormatLogText(LOG_SHELL_HOST_REFUSED, HandleValue(c.host), c.refusal ? c.refusal : "");
        if (c.refusal) {
            EXPECT_EQ(code, 1);
            EXPECT_TRUE(g_initCalls.empty()) << "a preview window was made";
            EXPECT_NE(text.find(refused + "\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find(FormatLogText(LOG_SHELL_INIT_FAILED, 2)), std::string::npos) << text;
        } else {
            EXPECT_EQ(code, 0);
            ASSERT_EQ(g_initCalls.size(), 1u);
            EXPECT_TRUE(SameRect(g_initCalls[0].rect, WindowRect(c.host)))
                << Describe(g_initCalls[0].rect) << ": not the host's client area";
            EXPECT_EQ(text.find(LogLineStart(LOG_SHELL_HOST_REFUSED)), std::string::npos) << text;
        }
    }
    g_fakeShellWindow = nullptr;
}

// ---- a host that goes while its preview lives on ----

constexpr int kWatchdogCode = 7;
HWND g_host = nullptr, g_orphanage = nullptr;

// The host's process killed under Wine: the host is gone, its child lives on (here: moved to another
// window first, so that destroying the host does not take it along).
void CALLBACK TakeTheHostAway(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (!g_initCalls.empty())
        SetParent(g_initCalls.back().window, g_orphanage);
    DestroyWindow(g_host);
}

void CALLBACK Watchdog(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    PostQuitMessage(kWatchdogCode);
}

bool KeepDrawing(Renderer&, float) { return true; }

TEST_F(ShellTest, PreviewEndsOnceItsHostIsGoneThoughItsWindowLivesOn)
{
    g_host = MakeWindow(WS_POPUP, 0, 0, 160, 120, L"the display settings");
    g_orphanage = MakeWindow(WS_POPUP, 200, 0, 160, 120, L"elsewhere");
    g_shellSeams.initRenderer = RecordOnlyInit;
    g_shellSeams.drawFrame = KeepDrawing;
    const unsigned long long host = HandleValue(g_host);
    const LogTail log;
    SetTimer(nullptr, 0, 300, TakeTheHostAway);
    // Far beyond the watch's half second: only a preview that never ends meets it.
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 10000, Watchdog);

    EXPECT_EQ(RunLoopingMode(Instance(), RunMode::Preview, g_host, Settings()), 0)
        << "only the watchdog ended the preview";
    KillTimer(nullptr, watchdog);
    ASSERT_EQ(g_initCalls.size(), 1u);
    EXPECT_FALSE(IsWindow(g_host));
    EXPECT_FALSE(IsWindow(g_initCalls[0].window)) << "the preview's window stayed";
    EXPECT_NE(log.Text().find(FormatLogText(LOG_SHELL_HOST_GONE, host) + "\r\n"), std::string::npos) << log.Text();
}

} // namespace
