/*
 * Shows the combined progress of the channels from a thread that lives as long as the object. The
 * thread sums the channels' counters and rewrites one terminal line until the destructor sets done
 * under the mutex, wakes it and joins it. The channel pointers are borrowed, so the channels must
 * outlive the bar.
 */
#include "Progress.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace OvnHost {

ProgressBar::ProgressBar(const std::vector<Channel*>& runningChannels) : channels(runningChannels)
{
    drawer = std::thread([this] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        // The wait answers false on a timeout, which draws, and true once done is set, which ends
        // the loop without waiting out the half second.
        while (!wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return done; }))
            Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), false);
        Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), true);
    });
}

ProgressBar::~ProgressBar()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    drawer.join();
}

void ProgressBar::Draw(double seconds, bool last)
{
    long frames = 0, expected = 0, plates = 0;
    for (const auto* channel : channels) {
        frames += channel->Frames();
        expected += channel->ExpectedFrames();
        plates += channel->Plates();
    }
    const double fps = seconds > 0 ? frames / seconds : 0;
    const double share = expected > 0 ? std::min(1.0, double(frames) / expected) : 0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(share * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    char eta[32] = "--:--";
    // With 300 of 1200 frames after 10 s, the rate is 30 fps, so the remaining 900 frames give
    // "00:30".
    if (expected > 0 && fps > 0 && frames < expected) {
        const long remaining = static_cast<long>((expected - frames) / fps);
        std::snprintf(eta, sizeof eta, "%02ld:%02ld", remaining / 60, remaining % 60);
    } else if (expected > 0 && frames >= expected)
        std::snprintf(eta, sizeof eta, "00:00");
    // The carriage return goes back over the old line and the escape sequence erases what a longer
    // one left behind.
    std::fprintf(stderr, "\r[%s] %3.0f%% %ld/%ld frames  %.1f fps  %ld plates  ETA %s \x1b[K%s", bar.c_str(),
                 share * 100, frames, expected, fps, plates, eta, last ? "\n" : "");
    std::fflush(stderr);
}

} // namespace OvnHost
