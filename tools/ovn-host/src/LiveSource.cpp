/*
 * Reads a live stream on its own thread and keeps it going through outages. ReadLoop opens a
 * StreamDecoder, stamps each picture with the wall clock and pushes it to the queue, from which
 * Next takes it on the caller's thread. When opening or reading fails, it waits with a growing
 * delay and starts over with a fresh decoder. Stop sets a flag shared by the loop, the decoder and
 * the wait, and closes the queue; the destructor stops and then joins the thread.
 */
#include "LiveSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ReconnectBackoff.h"
#include "StreamDecoder.h"

namespace OvnHost {

namespace {
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}
} // namespace

// The thread starts in the last initializer and uses the members at once, so they must be declared
// before it. The queue holds at least one frame even if the option is zero or negative.
LiveSource::LiveSource(std::string sourceUrl, InputKind inputKind, LiveOptions liveOptions, int channelIndex)
    : url(std::move(sourceUrl)), shownUrl(RedactedUrl(url)), kind(inputKind), options(liveOptions),
      channel(channelIndex), queue(static_cast<size_t>(std::max(1, liveOptions.queueFrames))),
      reader([this] { ReadLoop(); })
{
}

// The join must come before the members are destroyed, since ReadLoop uses them to its end.
LiveSource::~LiveSource()
{
    Stop();
    if (reader.joinable())
        reader.join();
}

void LiveSource::Stop()
{
    {
        // Setting the flag under the wait's mutex keeps the wake-up from slipping in between the
        // predicate check and the sleep, which would leave the reader waiting out the full delay.
        std::lock_guard lock(waitMutex);
        stopping = true;
    }
    woken.notify_all();
    queue.Close();
}

bool LiveSource::Next(Frame& frame)
{
    return queue.Pop(frame);
}

void LiveSource::Say(const std::string& text) const
{
    std::fprintf(stderr, "ovn-host: channel %d: %s\n", channel, text.c_str());
}

void LiveSource::WaitBeforeRetry(std::chrono::milliseconds wait)
{
    std::unique_lock lock(waitMutex);
    // The predicate guards against spurious wake-ups and returns at once if Stop has already been
    // called.
    woken.wait_for(lock, wait, [this] { return stopping.load(); });
}

// Takes the later of the clock and the last stamp plus one. After 5000, a clock set back to 4990
// gives 5001, and so does a second frame within the same millisecond.
uint64_t LiveSource::WallClockStamp()
{
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The plug-in needs times that go forward, whatever the clock does.
    lastStampMs = std::max(lastStampMs + 1, static_cast<uint64_t>(now));
    return lastStampMs;
}

void LiveSource::ReadLoop()
{
    ReconnectBackoff backoff(std::chrono::milliseconds(options.firstRetryMs),
                             std::chrono::milliseconds(options.longestRetryMs));
    const std::string reconnecting = "reconnecting to " + shownUrl + " (waits from " +
                                     Seconds(options.firstRetryMs / 1000.0) + " doubling to " +
                                     Seconds(options.longestRetryMs / 1000.0) + ")";
    LinkState state = LinkState::Starting;
    bool everConnected = false;
    int attempts = 0; // since the link was last up
    // Until the first connection, the time without frames is counted from the thread's start.
    auto downSince = std::chrono::steady_clock::now();
    while (!stopping.load()) {
        // Each attempt gets a new decoder, so no state of a broken connection carries over. It is
        // given the stopping flag as well.
        StreamDecoder decoder(url, kind, options, stopping);
        const std::string problem = decoder.Open();
        ++attempts;
        // Tested before the result is looked at, so an open that ends during a stop is not logged
        // as a failure.
        if (stopping.load())
            break;
        if (!problem.empty()) {
            // The state keeps the log short: the first failed connection prints its cause and the
            // reconnecting line, and further failures of the same outage print nothing.
            if (state == LinkState::Starting) {
                Say("cannot connect to " + shownUrl + ": " + problem);
                state = LinkState::Lost;
            }
            if (state == LinkState::Lost) {
                Say(reconnecting);
                state = LinkState::Reconnecting;
            }
            WaitBeforeRetry(backoff.Next());
            continue;
        }
        rate = decoder.FrameRate();
        const std::string shape = std::to_string(decoder.Width()) + "x" + std::to_string(decoder.Height());
        const double down = std::chrono::duration<double>(std::chrono::steady_clock::now() - downSince).count();
        // The plain message is for a first attempt that succeeds at once; otherwise the attempts
        // and the time without frames are given.
        if (!everConnected && attempts == 1)
            Say("connected to " + shownUrl + " (" + shape + ")");
        else
            Say(std::string(everConnected ? "connected again to " : "connected to ") + shownUrl + " (" + shape +
                ") after " + std::to_string(attempts) + " attempt(s), " + Seconds(down) + " without frames");
        // The first connection is not a reconnect, however many attempts it took.
        if (everConnected)
            ++reconnects;
        everConnected = true;
        state = LinkState::Connected;
        attempts = 0;
        // A later outage begins again with the short wait.
        backoff.Reset();

        long frames = 0;
        while (!stopping.load()) {
            Frame frame;
            // Any outcome other than a picture ends this connection, and the decoder's Problem
            // supplies the logged reason.
            if (decoder.Read(frame) != ReadOutcome::Picture)
                break;
            frame.timeMs = WallClockStamp();
            queue.Push(std::move(frame));
            ++frames;
        }
        // Added once per connection, so CorruptFrames does not grow while a stream is still
        // running.
        corrupt += decoder.CorruptFrames();
        // A stop is a wanted end and is not reported as a lost link.
        if (stopping.load())
            break;
        Say("lost " + shownUrl + ": " + decoder.Problem() + " (after " + std::to_string(frames) + " frames)");
        state = LinkState::Lost;
        downSince = std::chrono::steady_clock::now();
        Say(reconnecting);
        state = LinkState::Reconnecting;
        WaitBeforeRetry(backoff.Next());
    }
    // Reached only once stopping is set, after the last push.
    queue.Close();
}

} // namespace OvnHost
