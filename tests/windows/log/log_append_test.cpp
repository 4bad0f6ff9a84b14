// log_append_test.cpp - the log file as log_append.cpp keeps it: moved aside under the user's
// rotation lock, so that processes that find it large at once move it once and lose no generation;
// and never written or moved through a link. Hard links are made here for real; a reparse point
// comes through the log's seam, since Wine reports a symbolic link as the file it points to.
//
// The race starts this executable again as several child processes (LogChild.AppendTogether) that
// append at the same moment to a log just past the limit. Wine's concurrent appends may lose lines
// of their own (Windows appends atomically), so the race checks what rotation guarantees: the
// earlier generation survives whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log/log.h"
#include "log/log_format.h"
#include "log/log_seams.h"
#include "log/rotation_lock.h"
#include "log_test_support.h"

namespace {

constexpr long long kLimit = kLogFileSizeLimit;

std::wstring CurrentLog(const PrivateTempDirectory& temp) { return temp.widePath() + L"Glimmerfall.log"; }
std::wstring OldLog(const PrivateTempDirectory& temp) { return temp.widePath() + L"Glimmerfall.old.log"; }

// A log of numbered lines ("earlier line 000001" ...) of at least `size` bytes, so that a lost or
// cut generation shows.
std::string NumberedLog(long long size)
{
    std::string text;
    char line[32];
    for (int n = 1; static_cast<long long>(text.size()) < size; ++n) {
        std::snprintf(line, sizeof line, "earlier line %06d\r\n", n);
        text += line;
    }
    return text;
}

// ---- the race ----

constexpr int kRacingProcesses = 4;
constexpr int kRaceRounds = 16;
constexpr int kLinesPerProcess = 5;
// The name the start event and the ready semaphore of a round are made from.
const char kRaceVariable[] = "GLIMMERFALL_TEST_LOG_RACE";

// One process of the race: says it is ready, waits for the start, then appends its lines.
TEST(LogChild, AppendTogether)
{
    if (!IsLogChild())
        GTEST_SKIP() << "runs only as a child process of LogRotation.ProcessesRotatingAtOnceLoseNoGeneration";
    char name[128] = {};
    ASSERT_GT(GetEnvironmentVariableA(kRaceVariable, name, sizeof name), 0u);
    HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, (std::string(name) + ".ready").c_str());
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, (std::string(name) + ".start").c_str());
    ASSERT_TRUE(ready && start);
    ReleaseSemaphore(ready, 1, nullptr);
    ASSERT_EQ(WaitForSingleObject(start, 60000), WAIT_OBJECT_0);
    for (int line = 0; line < kLinesPerProcess; ++line)
        Log("race: process %lu, line %d", GetCurrentProcessId(), line);
    CloseHandle(ready);
    CloseHandle(start);
}

// Processes that all find the log past the limit at the same moment move it aside once: the old
// log is the earlier generation, whole, and the new log holds none of it. Checking the size and
// moving the file apart let a second process move the fresh log over the one just moved aside.
TEST(LogRotation, ProcessesRotatingAtOnceLoseNoGeneration)
{
    for (int round = 0; round < kRaceRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PrivateTempDirectory temp;
        const std::string earlier = NumberedLog(kLimit + 224); // 1,048,800 bytes
        ASSERT_TRUE(MakeFile(CurrentLog(temp), earlier, static_cast<long long>(earlier.size())));

        const std::string name =
            "Local\\GlimmerfallLogRace." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(round);
        HANDLE ready = CreateSemaphoreA(nullptr, 0, kRacingProcesses, (name + ".ready").c_str());
        HANDLE start = CreateEventA(nullptr, TRUE, FALSE, (name + ".start").c_str());
        ASSERT_TRUE(ready && start);
        SetEnvironmentVariableA(kRaceVariable, name.c_str());
        std::vector<PROCESS_INFORMATION> children;
        for (int n = 0; n < kRacingProcesses; ++n) {
            PROCESS_INFORMATION child{};
            if (StartChild("LogChild.AppendTogether", 0, child))
                children.push_back(child);
        }
        SetEnvironmentVariableA(kRaceVariable, nullptr);
        for (size_t n = 0; n < children.size(); ++n)
            EXPECT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0) << "a child never got ready";
        SetEvent(start);
        for (const PROCESS_INFORMATION& child : children) {
            EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
            DWORD code = 1;
            GetExitCodeProcess(child.hProcess, &code);
            EXPECT_EQ(code, 0u) << "a child failed";
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
        }
        CloseHandle(ready);
        CloseHandle(start);

        const std::string old = ReadWideFileBytes(OldLog(temp));
        const std::string current = ReadWideFileBytes(CurrentLog(temp));
        EXPECT_TRUE(old == earlier) << "the old log is " << old.size() << " bytes, starting \""
                                    << old.substr(0, 40) << "\": the earlier generation is lost";
        EXPECT_EQ(current.find("earlier line"), std::string::npos) << "the earlier generation stayed in the new log";
        EXPECT_FALSE(current.empty()) << "no line reached the new log";
    }
}

// ---- the lock ----

// Holds the user's rotation lock on a thread of its own (a mutex is the thread's, and the log's
// own thread would take it again) until Release.
class LockHolder {
public:
    LockHolder()
    {
        held_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Hold, this, 0, nullptr);
        if (thread_)
            WaitForSingleObject(held_, 10000);
    }
    ~LockHolder()
    {
        Release();
        CloseHandle(held_);
        CloseHandle(release_);
    }
    bool Holding() const { return holding_; }
    void Release()
    {
        SetEvent(release_);
        if (thread_) {
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
    }

private:
    static DWORD WINAPI Hold(void* self)
    {
        auto* holder = static_cast<LockHolder*>(self);
        const std::wstring name = RotationLockName();
        HANDLE mutex = name.empty() ? nullptr : CreateMutexW(nullptr, TRUE, name.c_str());
        holder->holding_ = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
        SetEvent(holder->held_);
        WaitForSingleObject(holder->release_, INFINITE);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
        return 0;
    }

    HANDLE held_ = nullptr, release_ = nullptr, thread_ = nullptr;
    bool holding_ = false;
};

// While another holds the lock nothing is moved: the line waits a moment, then goes to the large
// file. Once the lock is free the next line moves it.
TEST(LogRotation, NothingIsMovedWhileAnotherHoldsTheLock)
{
    PrivateTempDirectory temp;
    ASSERT_TRUE(MakeFile(CurrentLog(temp), "the large log\r\n", kLimit + 1));
    LockHolder holder;
    ASSERT_TRUE(holder.Holding()) << "the lock is not this user's own";
    Log("while held");
    EXPECT_EQ(WideFileSize(CurrentLog(temp)), kLimit + 1 + 12);
    EXPECT_EQ(WideFileSize(OldLog(temp)), -1);

    holder.Release();
    Log("after");
    EXPECT_EQ(ReadWideFileBytes(CurrentLog(temp)), "after\r\n");
    EXPECT_EQ(WideFileSize(OldLog(temp)), kLimit + 1 + 12);
    EXPECT_EQ(ReadWideFileBytes(OldLog(temp), 15), "the large log\r\n");
}

// ---- links ----

// Makes every file the log opens answer as a reparse point (as a symbolic link or a junction
// opened as itself does on Windows), or not answer at all; puts the real call back at the end.
class LogFileInformation {
public:
    explicit LogFileInformation(BOOL(WINAPI* answer)(HANDLE, LPBY_HANDLE_FILE_INFORMATION))
    {
        calls_ = 0;
        if (answer)
            g_logSeams.fileInformation = answer;
    }
    ~LogFileInformation() { g_logSeams = kRealLogSeams; }
    LogFileInformation(const LogFileInformation&) = delete;
    LogFileInformation& operator=(const LogFileInformation&) = delete;

    static BOOL WINAPI ReparsePoint(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
    {
        const BOOL answered = kRealLogSeams.fileInformation(file, information);
        information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        return answered;
    }
    static BOOL WINAPI Unanswered(HANDLE, LPBY_HANDLE_FILE_INFORMATION)
    {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // A plain file when first opened; a reparse point from the next open on, as if the name were
    // swapped for a link between the line's look at the size and the move.
    static BOOL WINAPI SwappedAfterTheFirstLook(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
    {
        return ++calls_ == 1 ? kRealLogSeams.fileInformation(file, information) : ReparsePoint(file, information);
    }

private:
    static inline int calls_ = 0;
};

enum class Planted { HardLink, ReparsePoint, UnknownKind, SwappedForALink };

// Plants at the log's name what `planted` says, over someone's file of `size` bytes kept in
// another folder (a hard link to it) or at the name itself (the seam's cases). Returns the path
// of the file whose bytes must stay as they are.
std::wstring PlantLog(const PrivateTempDirectory& temp, Planted planted, long long size)
{
    const std::wstring elsewhere = temp.widePath() + L"elsewhere\\";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    const std::wstring notes = planted == Planted::HardLink ? elsewhere + L"notes.txt" : CurrentLog(temp);
    EXPECT_TRUE(MakeFile(notes, "someone's notes\r\n", size));
    if (planted == Planted::HardLink) {
        EXPECT_TRUE(CreateHardLinkW(CurrentLog(temp).c_str(), notes.c_str(), nullptr)) << GetLastError();
    }
    return notes;
}

// A log name that is a link, or whose kind cannot be read, is neither written through nor moved
// aside, small or past the limit, nor is a link that took the large log's name before the move;
// the run goes on.
TEST(LogLinks, LogThatIsALinkIsNeitherWrittenThroughNorMoved)
{
    const struct {
        const char* name;
        Planted planted;
        long long size;
    } cases[] = {
        {"a hard link to a small file", Planted::HardLink, 20},
        {"a hard link to a large file", Planted::HardLink, kLimit + 1},
        {"a reparse point", Planted::ReparsePoint, 20},
        {"a large reparse point", Planted::ReparsePoint, kLimit + 1},
        {"a file whose kind cannot be read", Planted::UnknownKind, kLimit + 1},
        {"a large file swapped for a link before the move", Planted::SwappedForALink, kLimit + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTempDirectory temp;
        const std::wstring notes = PlantLog(temp, c.planted, c.size);
        const LogFileInformation information(
            c.planted == Planted::ReparsePoint      ? LogFileInformation::ReparsePoint
            : c.planted == Planted::UnknownKind     ? LogFileInformation::Unanswered
            : c.planted == Planted::SwappedForALink ? LogFileInformation::SwappedAfterTheFirstLook
                                                    : nullptr);
        Log("first");
        EXPECT_EQ(LogHr("second", E_FAIL), E_FAIL);
        EXPECT_EQ(WideFileSize(notes), c.size);
        EXPECT_EQ(ReadWideFileBytes(notes, 17), "someone's notes\r\n");
        EXPECT_EQ(WideFileSize(CurrentLog(temp)), c.size) << "the name was moved";
        EXPECT_EQ(WideFileSize(OldLog(temp)), -1);
    }
}

// An old log that is a link loses only its name to the rotation: the file it named stays as it was.
TEST(LogLinks, OldLogThatIsALinkLosesOnlyItsName)
{
    PrivateTempDirectory temp;
    const std::wstring notes = temp.widePath() + L"notes.txt";
    ASSERT_TRUE(MakeFile(notes, "someone's notes\r\n", 20));
    ASSERT_TRUE(CreateHardLinkW(OldLog(temp).c_str(), notes.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(MakeFile(CurrentLog(temp), "the large log\r\n", kLimit + 1));
    Log("after");
    EXPECT_EQ(ReadWideFileBytes(notes), "someone's notes\r\nxxx");
    EXPECT_EQ(ReadWideFileBytes(OldLog(temp), 15), "the large log\r\n");
    EXPECT_EQ(ReadWideFileBytes(CurrentLog(temp)), "after\r\n");
}

const char kLinkChildLine[] = "log child: a line while the log is a link";

TEST(LogChild, WriteLinesBesideALink)
{
    if (!IsLogChild())
        GTEST_SKIP() << "runs only as the child process of LogLinks.RefusalIsSaidOnceOnTheDebuggerOutput";
    Log("%s", kLinkChildLine);
    Log("%s", kLinkChildLine);
}

// One debugger line says why the file is not written, however many lines follow; every line still
// reaches the debugger.
TEST(LogLinks, RefusalIsSaidOnceOnTheDebuggerOutput)
{
    PrivateTempDirectory temp; // the child inherits TMP and TEMP
    const std::wstring notes = PlantLog(temp, Planted::HardLink, 20);
    const std::string output = DebugOutputOfChild("LogChild.WriteLinesBesideALink");
    const std::string refusal =
        FormatLogText(LOG_LOG_FILE_REFUSED, Utf8FromWide(CurrentLog(temp)).c_str(), LOG_LOG_FILE_HARD_LINK) + "\n";
    const size_t at = output.find(refusal);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(refusal, at + 1), std::string::npos) << "said more than once\n" << output;
    const std::string line = std::string(kLinkChildLine) + "\n";
    const size_t first = output.find(line);
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find(line, first + 1), std::string::npos) << "a line did not reach the debugger\n" << output;
    EXPECT_EQ(ReadWideFileBytes(notes), "someone's notes\r\nxxx");
}

} // namespace
