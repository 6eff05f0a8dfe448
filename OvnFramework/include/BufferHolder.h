#pragma once

#include <utility>

#include "OVN8/Buffers.h"
#include "OVN8/Targets.h"

namespace OVN8::Framework {

// Sole owner of one host multimedia buffer: releases it exactly once unless the
// buffer has been taken out and handed on.
template <class Buffer> class BasicBufferHolder {
public:
    BasicBufferHolder() noexcept = default;
    explicit BasicBufferHolder(Buffer* buffer) noexcept : buffer(buffer) {}
    BasicBufferHolder(const BasicBufferHolder&) = delete;
    BasicBufferHolder& operator=(const BasicBufferHolder&) = delete;
    BasicBufferHolder(BasicBufferHolder&& other) noexcept : buffer(other.Take()) {}
    BasicBufferHolder& operator=(BasicBufferHolder&& other) noexcept
    {
        if (this != &other)
            Reset(other.Take());
        return *this;
    }
    ~BasicBufferHolder() { Reset(); }

    Buffer* Get() const noexcept { return buffer; }
    Buffer* operator->() const noexcept { return buffer; }
    explicit operator bool() const noexcept { return buffer != nullptr; }

    // Gives up ownership; the caller now answers for the release.
    Buffer* Take() noexcept { return std::exchange(buffer, nullptr); }

    void Reset(Buffer* replacement = nullptr) noexcept
    {
        Buffer* old = std::exchange(buffer, replacement);
        if (old == nullptr)
            return;
        try {
            old->Release();
        } catch (...) {
            // The buffer is gone from our side either way.
        }
    }

private:
    Buffer* buffer = nullptr;
};

using BufferHolder = BasicBufferHolder<OVN8::MFF::IMultimediaBuffer>;
using TargetEnumeratorHolder = BasicBufferHolder<OVN8::Analytics::ITargetEnumerator>;

} // namespace OVN8::Framework
