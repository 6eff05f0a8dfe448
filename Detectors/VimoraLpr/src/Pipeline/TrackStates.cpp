/*
 * Keeps a bounded queue of colour frames, found by label, and sets a few dropped buffers aside for
 * reuse.
 */
#include "Pipeline/TrackStates.h"

#include <algorithm>

namespace LprVimora {

const IFrameBuffer& FrameHistory::Add(uint64_t label, std::unique_ptr<IFrameBuffer> buffer)
{
    // Evicting before the push caps the queue at 100: the 101st frame pushes out the first.
    if (entries.size() >= Capacity) {
        Recycle(std::move(entries.front().buffer));
        entries.pop_front();
    }
    entries.push_back({label, std::move(buffer)});
    return *entries.back().buffer;
}

const IFrameBuffer* FrameHistory::Find(uint64_t label) const
{
    // Searching from the back lets the newest of duplicate labels win.
    const auto found =
        std::find_if(entries.rbegin(), entries.rend(), [label](const Entry& entry) { return entry.label == label; });
    return found == entries.rend() ? nullptr : found->buffer.get();
}

void FrameHistory::DropBefore(uint64_t label)
{
    // Compacts in place without assuming sorted labels: for 5, 9, 7 and limit 7, only 5 goes.
    auto kept = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->label < label) {
            Recycle(std::move(it->buffer));
        } else {
            if (kept != it)
                *kept = std::move(*it);
            ++kept;
        }
    }
    entries.erase(kept, entries.end());
}

void FrameHistory::Clear() noexcept
{
    entries.clear();
    spares.clear();
}

void FrameHistory::Recycle(std::unique_ptr<IFrameBuffer> buffer)
{
    // Beyond two spares the buffer is freed on return.
    if (buffer && spares.size() < SpareCapacity)
        spares.push_back(std::move(buffer));
}

} // namespace LprVimora
