#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Pipeline/FrameBuffers.h"
#include "Pipeline/TrackReport.h"

namespace LprVimora {

// What the engine remembers of one SDK plate track between frames.
struct TrackState {
    LifeState lifeState = LifeState::Appeared;
    bool reported = false;
    std::optional<PlateReport> report; // being built until it is due
    NormRect lastRect;
    uint32_t missCount = 0;
    uint64_t lastVehicleRecognition = 0;
    bool seen = false;
};

// What the engine remembers of one vehicle track without a plate.
struct VehicleState {
    std::optional<VehicleAttributes> attributes;
    uint64_t lastVehicleRecognition = 0;
};

// Recent frames in colour, kept for vehicle recognition of an earlier frame.
class FrameHistory {
public:
    static constexpr size_t Capacity = 100;

    // Keeps the buffer under its label; a full history drops its oldest frame.
    const IFrameBuffer& Add(uint64_t label, std::unique_ptr<IFrameBuffer> buffer);
    // The newest frame with exactly this label, or null.
    const IFrameBuffer* Find(uint64_t label) const;
    // Drops every frame older than the label, keeping order.
    void DropBefore(uint64_t label);
    size_t Size() const noexcept { return entries.size(); }
    void Clear() noexcept;
    // A dropped frame's buffer of this type for the next frame to fill, or null: a
    // converted frame may be megabytes, and allocating one per frame fragments the heap.
    template <typename Buffer> std::unique_ptr<Buffer> TakeSpare()
    {
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (auto* buffer = dynamic_cast<Buffer*>(it->get())) {
                it->release();
                spares.erase(it);
                return std::unique_ptr<Buffer>(buffer);
            }
        return nullptr;
    }

private:
    struct Entry {
        uint64_t label;
        std::unique_ptr<IFrameBuffer> buffer;
    };
    void Recycle(std::unique_ptr<IFrameBuffer> buffer);

    static constexpr size_t SpareCapacity = 2;
    std::deque<Entry> entries;
    std::vector<std::unique_ptr<IFrameBuffer>> spares;
};

} // namespace LprVimora
