/*
 * Passes frames from one thread to another under one mutex, with a condition variable to wake the
 * reader of the queue. Push never waits for space, while Pop blocks until a frame or the close
 * arrives.
 */
#include "FrameQueue.h"

#include <algorithm>

namespace OvnHost {

// At least one place, since Push would otherwise remove a frame from an empty queue.
FrameQueue::FrameQueue(size_t queueCapacity) : capacity(std::max<size_t>(1, queueCapacity)) {}

bool FrameQueue::Push(Frame frame)
{
    bool kept = true;
    {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        if (frames.size() >= capacity) {
            frames.pop_front();
            ++dropped;
            kept = false;
        }
        frames.push_back(std::move(frame));
    }
    ready.notify_one();
    return kept;
}

bool FrameQueue::Pop(Frame& frame)
{
    std::unique_lock lock(mutex);
    // The condition is checked before waiting too, so an earlier Push or Close is not missed.
    ready.wait(lock, [this] { return !frames.empty() || closed; });
    if (frames.empty())
        return false;
    frame = std::move(frames.front());
    frames.pop_front();
    return true;
}

void FrameQueue::Close()
{
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    ready.notify_all();
}

long FrameQueue::Dropped() const
{
    std::lock_guard lock(mutex);
    return dropped;
}

size_t FrameQueue::Size() const
{
    std::lock_guard lock(mutex);
    return frames.size();
}

} // namespace OvnHost
