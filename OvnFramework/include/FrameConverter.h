#pragma once

#include <cstdint>
#include <vector>

#include "IFrameConverter.h"
#include "OVN8/Services.h"
#include "OvnCv/YuvConverter.h"

namespace OVN8::Framework {

// Converts CPU planar frames with the host's colour library. One per engine, reused
// for every frame; not shared between threads.
class FrameConverter final : public Helper::IFrameConverter {
public:
    // Target formats 1 and 2 give 3 bytes per pixel, 4 gives 1; anything else throws.
    FrameConverter(OVN8::ILogger* logger, OvnCv::PixelFormat targetFormat);
    ~FrameConverter() override;
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    bool Convert(OVN8::MFF::IMultimediaBuffer* frame, const Helper::Region& region) override;
    bool Convert(OVN8::MFF::IMultimediaBuffer* frame, std::vector<uint8_t>& out, const Helper::Region& region) override;
    bool Convert(OVN8::MFF::IMultimediaBuffer* frame, uint8_t* destination, uint32_t destinationStride,
                 const Helper::Region& region) override;

    int32_t GetTop() const override { return top; }
    int32_t GetLeft() const override { return left; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t GetBytesPerPixel() const override { return bytesPerPixel; }
    int32_t GetStride() const override { return stride; }
    const uint8_t* GetData() const override { return buffer.data(); }
    int32_t GetReserved() const override { return 0; }

private:
    struct Geometry {
        int32_t left, top, width, height;
    };

    // Checks the frame and region; nothing is changed when they are refused.
    OVN8::MFF::IPlanarBuffer& PlanarOf(OVN8::MFF::IMultimediaBuffer* frame) const;
    Geometry GeometryOf(OVN8::MFF::IPlanarBuffer& planar, const Helper::Region& region) const;
    bool UpdateGeometry(const Geometry& geometry);
    void ConvertInto(OVN8::MFF::IPlanarBuffer& planar, uint8_t* destination);

    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    int32_t stride = 0;
    std::vector<uint8_t> buffer;
    OvnCv::Utils::LibraryHandle handle;
    std::unique_ptr<OvnCv::Utils::IYuvConverter> converter;
    OVN8::ILogger* logger;
};

// Source layout code for the colour library, decided from the planes' geometry.
int32_t SourceLayoutOf(OVN8::MFF::IPlanarBuffer& planar);

// Makes out hold w x h pixels of bytesPerPixel bytes, its storage reaching to the
// last row's end rounded up to 32 bytes; keeps larger storage, zeroes new bytes.
void SizeForImage(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bytesPerPixel);

} // namespace OVN8::Framework
