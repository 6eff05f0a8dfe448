#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "FrameBuffers.h"
#include "TrackReport.h"

namespace LprVimora {

// What the engine remembers of one SDK plate track between frames.
struct TrackState {
    int32_t lifeState = 1;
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
    void Clear() noexcept { entries.clear(); }

private:
    struct Entry {
        uint64_t label;
        std::unique_ptr<IFrameBuffer> buffer;
    };
    std::deque<Entry> entries;
};

} // namespace LprVimora
