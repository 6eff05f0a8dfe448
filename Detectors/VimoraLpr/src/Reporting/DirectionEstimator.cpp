/*
 * Decides whether a track comes closer or moves away by comparing the first rectangle stored for
 * it with the latest one. Update fills that pair and GetDirection reads it; an entry stays until
 * Erase is called for its track.
 */
#include "Reporting/DirectionEstimator.h"

namespace LprVimora {

void DirectionEstimator::Update(int32_t trackId, const NormRect& rect)
{
    // try_emplace leaves a known track's entry alone, so its first rectangle survives later
    // updates.
    auto [entry, inserted] = tracks.try_emplace(trackId, rect, rect);
    if (!inserted)
        entry->second.second = rect;
}

Direction DirectionEstimator::GetDirection(int32_t trackId) const
{
    const auto found = tracks.find(trackId);
    if (found == tracks.end())
        return Direction::Undecided;
    const NormRect& first = found->second.first;
    const NormRect& last = found->second.second;
    // The algorithm is read at query time, so a switch also applies to tracks already stored.
    if (algorithm == DirectionAlgorithm::ByScaleChange) {
        const double firstArea = first.width * first.height;
        const double lastArea = last.width * last.height;
        if (lastArea > firstArea)
            return Direction::Incoming; // the plate grew: it comes closer
        if (lastArea < firstArea)
            return Direction::Outgoing;
        return Direction::Undecided;
    }
    if (first.y < last.y)
        return Direction::Incoming; // moved down the image
    if (last.y < first.y)
        return Direction::Outgoing;
    return Direction::Undecided;
}

} // namespace LprVimora
