#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "Frame.h"

namespace OvnHost {

// A small bounded hand-over between a reader thread and the processing thread. When the
// reader is ahead and the queue is full, the oldest frame is dropped and counted: a live
// source is better shown late by a few frames than ever later.
class FrameQueue {
public:
    explicit FrameQueue(size_t capacity);

    // Adds the frame; false when it made room by dropping the oldest one (or the queue is closed).
    bool Push(Frame frame);
    // Waits for a frame; false once the queue is closed and empty.
    bool Pop(Frame& frame);
    // No more frames come: Pop hands out what is left, then answers false.
    void Close();

    long Dropped() const;
    size_t Size() const;

private:
    const size_t capacity;
    mutable std::mutex mutex;
    std::condition_variable ready;
    std::deque<Frame> frames;
    long dropped = 0;
    bool closed = false;
};

} // namespace OvnHost
