/*
 * Keeps a bounded queue of labelled frames and owns their buffers, so a pointer from Find dies
 * with its entry.
 */
#include "TrackStates.h"

#include <algorithm>

namespace LprVimora {

const IFrameBuffer& FrameHistory::Add(uint64_t label, std::unique_ptr<IFrameBuffer> buffer)
{
    // Evicting before the push keeps the count at 100 or below.
    if (entries.size() >= Capacity)
        entries.pop_front();
    entries.push_back({label, std::move(buffer)});
    return *entries.back().buffer;
}

const IFrameBuffer* FrameHistory::Find(uint64_t label) const
{
    // Searching backwards lets a repeated label yield its latest entry.
    const auto found =
        std::find_if(entries.rbegin(), entries.rend(), [label](const Entry& entry) { return entry.label == label; });
    return found == entries.rend() ? nullptr : found->buffer.get();
}

void FrameHistory::DropBefore(uint64_t label)
{
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [label](const Entry& entry) { return entry.label < label; }),
        entries.end());
}

} // namespace LprVimora
