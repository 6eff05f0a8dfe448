#pragma once

#include <chrono>

namespace OvnHost {

// The waits between attempts to reach a live source again: the first, then doubling up to
// the longest; Reset after a success starts over.
class ReconnectBackoff {
public:
    ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    std::chrono::milliseconds Next(); // the wait before the next attempt
    void Reset();
    int Attempts() const { return attempts; }

private:
    std::chrono::milliseconds first, longest, current;
    int attempts = 0;
};

} // namespace OvnHost
