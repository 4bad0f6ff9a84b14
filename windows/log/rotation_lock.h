// rotation_lock.h - the lock that makes moving the log aside one process's work at a time: a named
// mutex of the user's own, in the session's namespace ("Local\"), whose name holds the user's SID,
// so that neither another session nor another user shares it. Whoever holds it checks the log's
// size and moves the file; appending needs no lock.
//
// A lock that cannot be had (its name taken by an object this user may not open, or held longer
// than kRotationLockWaitMs) means no move this time: the log grows by the line and the next line
// tries again. So at worst another user of the same session keeps the log from being moved
// aside; nothing is ever moved without the lock.
#pragma once

#include <windows.h>

#include <string>

constexpr DWORD kRotationLockWaitMs = 1000; // a holder needs a few milliseconds

// "Local\Glimmerfall.LogRotation.<the user's SID>"; empty when the SID cannot be read.
std::wstring RotationLockName();

// Takes the lock for its lifetime (scoped), waiting up to kRotationLockWaitMs. A holder that died
// with it leaves it to the next one.
class RotationLock {
public:
    RotationLock();
    ~RotationLock();
    RotationLock(const RotationLock&) = delete;
    RotationLock& operator=(const RotationLock&) = delete;

    bool Held() const { return held_; }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
