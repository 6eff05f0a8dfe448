/*
 * Keeps the number of the latest caught signal in one atomic, written by the handler and polled
 * through StopSignal; CatchStopSignals must run first.
 */
#include "StopSignals.h"

#include <atomic>
#include <csignal>

namespace OvnHost {

namespace {
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

extern "C" void RecordStopSignal(int signal)
{
    caught.store(signal);
}
} // namespace

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = &RecordStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume where the system supports it, so a stop is
    // noticed by polling.
    action.sa_flags = SA_RESETHAND | SA_RESTART; // the second signal gets the default: the end
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal()
{
    return caught.load();
}

} // namespace OvnHost
