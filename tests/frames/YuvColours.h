#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "HostKit/Buffers.h"

namespace FramesTest {

struct Yuv {
    uint8_t y, u, v;
};

struct Bgr {
    uint8_t b, g, r;
};

// Known BT.601 limited-range colours and the B, G, R they stand for.
struct KnownColour {
    std::string name;
    Yuv yuv;
    Bgr bgr;
};

inline const std::array<KnownColour, 7>& KnownColours()
{
    static const std::array<KnownColour, 7> colours{{
        {"black", {16, 128, 128}, {0, 0, 0}},
        {"white", {235, 128, 128}, {255, 255, 255}},
        {"red", {81, 90, 240}, {0, 0, 255}},
        {"green", {145, 54, 34}, {0, 255, 0}},
        {"blue", {41, 240, 110}, {255, 0, 0}},
        {"yellow", {210, 16, 146}, {0, 255, 255}},
        {"mid grey", {126, 128, 128}, {128, 128, 128}},
    }};
    return colours;
}

// Paints the luma block [x0, x0 + w) x [y0, y0 + h) and the chroma samples that cover it.
inline void Paint(HostKit::PlanarBuffer& frame, int x0, int y0, int w, int h, Yuv colour)
{
    const bool halfRows = frame.strideU != 0 && frame.u.size() / frame.strideU < static_cast<size_t>(frame.height);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            frame.y[static_cast<size_t>(y) * frame.strideY + x] = colour.y;
            if (frame.u.empty())
                continue;
            const int chromaRow = halfRows ? y / 2 : y;
            frame.u[static_cast<size_t>(chromaRow) * frame.strideU + x / 2] = colour.u;
            frame.v[static_cast<size_t>(chromaRow) * frame.strideV + x / 2] = colour.v;
        }
}

// Fills the NV12 frame: luma then interleaved Cb, Cr.
inline void Paint(HostKit::CompositeBuffer& frame, int x0, int y0, int w, int h, Yuv colour)
{
    const size_t chromaStart = static_cast<size_t>(frame.pitch) * frame.height;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            frame.data[static_cast<size_t>(y) * frame.pitch + x] = colour.y;
            const size_t chroma = chromaStart + static_cast<size_t>(y / 2) * frame.pitch + (x / 2) * 2;
            frame.data[chroma] = colour.u;
            frame.data[chroma + 1] = colour.v;
        }
}

} // namespace FramesTest
