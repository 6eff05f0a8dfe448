/*
 * Watches a run from a thread of its own and stops its channels once, on a signal or when the time
 * is up. The destructor sets the flag under the mutex and wakes the watcher, which then returns
 * and is joined.
 */
#include "RunStopper.h"

#include <csignal>
#include <cstdio>

#include "Channel.h"
#include "StopSignals.h"

namespace OvnHost {

namespace {
// How often the watcher looks at the signal flag (a handler can only set a flag).
constexpr std::chrono::milliseconds kLook{50};
} // namespace

// The watcher is the last member, so it starts after all it reads is set.
RunStopper::RunStopper(std::vector<Channel*> runChannels, double durationSeconds)
    : channels(std::move(runChannels)),
      deadline(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(durationSeconds))),
      limited(durationSeconds > 0), watcher([this] { Watch(); })
{
}

RunStopper::~RunStopper()
{
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    watcher.join();
}

void RunStopper::Watch()
{
    std::unique_lock lock(mutex);
    while (!finished) {
        done.wait_for(lock, kLook, [this] { return finished; });
        if (finished)
            return;
        const int signal = StopSignal();
        const bool timeUp = limited && std::chrono::steady_clock::now() >= deadline;
        if (signal == 0 && !timeUp)
            continue;
        std::fprintf(stderr, "ovn-host: %s: stopping the channels\n",
                     signal == SIGINT    ? "interrupted (SIGINT)"
                     : signal == SIGTERM ? "terminated (SIGTERM)"
                                         : "the duration is up");
        // Released so that no channel's Stop runs under this mutex.
        lock.unlock();
        for (auto* channel : channels)
            channel->Stop();
        lock.lock();
        // Sleeps until the destructor's call, so the channels are not stopped again at each look.
        done.wait(lock, [this] { return finished; });
    }
}

} // namespace OvnHost
