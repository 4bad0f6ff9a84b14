// rotation_lock.cpp - the user's log rotation lock (see rotation_lock.h).
#include "rotation_lock.h"

#include <sddl.h>

#include <vector>

namespace {

constexpr wchar_t kLockNamePrefix[] = L"Local\\Glimmerfall.LogRotation.";

// The SID of the user the process runs as, in its S-1-5-... form; empty when it cannot be read.
std::wstring UserSidText()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::wstring();
    std::wstring text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size); // operator new's alignment suits TOKEN_USER
    wchar_t* sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

} // namespace

std::wstring RotationLockName()
{
    const std::wstring sid = UserSidText();
    return sid.empty() ? std::wstring() : kLockNamePrefix + sid;
}

RotationLock::RotationLock()
{
    const std::wstring name = RotationLockName();
    if (name.empty())
        return;
    // The default security: only this user (and the system) may open what this user makes.
    mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex_)
        return;
    const DWORD waited = WaitForSingleObject(mutex_, kRotationLockWaitMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

RotationLock::~RotationLock()
{
    if (held_)
        ReleaseMutex(mutex_);
    if (mutex_)
        CloseHandle(mutex_);
}
