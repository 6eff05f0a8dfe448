#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Channel.h"

namespace OvnHost {

// A one-line progress bar on standard error (frames, fps, plates, ETA), redrawn
// twice a second while the channels run; only used when stderr is a terminal.
class ProgressBar {
public:
    explicit ProgressBar(const std::vector<Channel*>& channels);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void Draw(double seconds, bool last);

    std::vector<Channel*> channels;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread drawer;
};

} // namespace OvnHost
