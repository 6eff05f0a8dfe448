#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace OvnHost {

class Channel;

// Ends the channels of a run early when its duration is up or SIGINT/SIGTERM came: each
// stops feeding its detector, which then finishes its open tracks as at the end of a file.
class RunStopper {
public:
    // durationSeconds 0: no limit.
    RunStopper(std::vector<Channel*> channels, double durationSeconds);
    ~RunStopper(); // the channels have finished
    RunStopper(const RunStopper&) = delete;
    RunStopper& operator=(const RunStopper&) = delete;

private:
    void Watch();

    std::vector<Channel*> channels;
    std::chrono::steady_clock::time_point deadline;
    bool limited;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watcher;
};

} // namespace OvnHost
