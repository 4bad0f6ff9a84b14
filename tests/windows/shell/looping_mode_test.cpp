// looping_mode_test.cpp - the run of the looping modes (looping_mode.cpp): a saver whose renderers
// all fail exits with 1 and says so in the log, with the pointer shown again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "log_file.h"
#include "shell/looping_mode.h"
#include "shell_test_support.h"

namespace {

TEST_F(ShellTest, FailedSaverStartExitsWithOneAndLogsTheMode)
{
    const LogTail log;
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    g_failingInit = -2;

    EXPECT_EQ(RunLoopingMode(Instance(), RunMode::Saver, nullptr, Settings()), 1);
    EXPECT_NE(log.Text().find(FormatLogText(LOG_SHELL_INIT_FAILED, 1)), std::string::npos);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
}

} // namespace
