// GoogleTest under mingw-w64's win32 thread model.
//
// GoogleTest sees Windows and takes itself to be thread-safe, using its own Win32 mutexes; its
// one use of std::mutex and std::condition_variable, which this thread model lacks, is the
// internal class Notification. GTEST_HAS_NOTIFICATION_ lets a build supply that class: this one
// spins on an atomic flag. Only GoogleTest's own thread helpers use it, and our tests start no
// threads through them. Force-included into GoogleTest and the Windows tests (tests/windows).
#ifndef GLIMMERFALL_GTEST_NOTIFICATION_H
#define GLIMMERFALL_GTEST_NOTIFICATION_H

#ifdef __cplusplus
#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }

    void WaitForNotification()
    {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
#endif

#endif
