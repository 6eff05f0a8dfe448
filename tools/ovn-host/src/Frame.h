#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace OvnHost {

// One decoded picture in I420: full-size luma, chroma halved both ways, rows packed.
struct Frame {
    int width = 0;
    int height = 0;
    uint64_t timeMs = 0;
    std::vector<uint8_t> y, u, v;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
    void Allocate(int frameWidth, int frameHeight);
};

using FramePtr = std::shared_ptr<Frame>;

} // namespace OvnHost
