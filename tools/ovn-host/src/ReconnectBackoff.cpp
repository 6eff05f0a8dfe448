/*
 * Hands out doubling waits up to a limit and counts them until Reset.
 */
#include "ReconnectBackoff.h"

#include <algorithm>

namespace OvnHost {

// The clamps keep 1 ms <= first <= longest; with 1 s and 5 s, Next gives 1, 2, 4, 5, 5.
ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds firstWait, std::chrono::milliseconds longestWait)
    : first(std::max(std::chrono::milliseconds(1), firstWait)), longest(std::max(first, longestWait)), current(first)
{
}

std::chrono::milliseconds ReconnectBackoff::Next()
{
    const auto wait = current;
    current = std::min(longest, current * 2);
    ++attempts;
    return wait;
}

void ReconnectBackoff::Reset()
{
    current = first;
    attempts = 0;
}

} // namespace OvnHost
