/*
 * Keeps the first and the latest rectangle of each track and derives a direction by comparing just
 * those two, so movement in between has no effect.
 */
#include "DirectionEstimator.h"

namespace LprVimora {

void DirectionEstimator::Update(int32_t trackId, const NormRect& rect)
{
    auto [entry, inserted] = tracks.try_emplace(trackId, rect, rect);
    if (!inserted)
        entry->second.second = rect;
}

int32_t DirectionEstimator::GetDirection(int32_t trackId) const
{
    const auto found = tracks.find(trackId);
    if (found == tracks.end())
        return Undecided;
    // A track updated once has two equal rectangles and stays Undecided under either algorithm.
    const NormRect& first = found->second.first;
    const NormRect& last = found->second.second;
    if (algorithm == ByScaleChange) {
        // A plate of 0.2 by 0.1 that ends as 0.3 by 0.1 compares 0.02 with 0.03: Incoming.
        const double firstArea = first.width * first.height;
        const double lastArea = last.width * last.height;
        if (lastArea > firstArea)
            return Incoming; // the plate grew: it comes closer
        if (lastArea < firstArea)
            return Outgoing;
        return Undecided;
    }
    if (first.y < last.y)
        return Incoming; // moved down the image
    if (last.y < first.y)
        return Outgoing;
    return Undecided;
}

} // namespace LprVimora
