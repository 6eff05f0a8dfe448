#pragma once

#include <algorithm>
#include <cstdint>

namespace LprVimora {

// When to ask again for an engine whose build failed: a failing build takes a log line, cache
// folders and, on the GPU, the lock every detector's frames wait on. Counted in asks (one a
// frame), doubling from one skipped up to maxSkipped, so a lasting fault costs little and a
// passing one is soon over.
class BuildRetry {
public:
    static constexpr uint32_t maxSkipped = 64;

    // Whether this ask may start a build; an ask it refuses counts towards the next.
    bool MayAsk() noexcept
    {
        if (skipped >= toSkip)
            return true;
        ++skipped;
        return false;
    }
    void Failed() noexcept
    {
        toSkip = std::min(maxSkipped, toSkip == 0 ? 1u : 2 * toSkip);
        skipped = 0;
    }
    void Succeeded() noexcept { toSkip = skipped = 0; }

private:
    uint32_t toSkip = 0;
    uint32_t skipped = 0;
};

} // namespace LprVimora
