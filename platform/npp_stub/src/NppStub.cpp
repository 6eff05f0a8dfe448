// Host-memory stand-in for the NPP and CUDA runtime functions the plug-in uses, so
// that its GPU path builds, runs and is tested on machines without a GPU.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <libyuv/convert_argb.h>

#include "OvnGpu/NppFunctions.h"

namespace {

// Device pitches are aligned like cudaMallocPitch does on current GPUs, so code that
// mistakes width x 3 for the step shows up here too.
constexpr int64_t kPitchAlignment = 512;
// Stands for the memory of a small GPU: larger requests fail as they would there.
constexpr int64_t kDeviceMemoryBytes = int64_t{4} << 30;

} // namespace

extern "C" {

Npp8u* nppiMalloc_8u_C3(int nWidthPixels, int nHeightPixels, int* pStepBytes)
{
    if (nWidthPixels <= 0 || nHeightPixels <= 0 || pStepBytes == nullptr)
        return nullptr;
    const int64_t pitch = (int64_t{nWidthPixels} * 3 + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    const int64_t bytes = pitch * nHeightPixels;
    if (pitch > INT32_MAX || bytes > kDeviceMemoryBytes)
        return nullptr;
    auto* image = static_cast<Npp8u*>(std::aligned_alloc(kPitchAlignment, static_cast<size_t>(bytes)));
    if (image != nullptr)
        *pStepBytes = static_cast<int>(pitch);
    return image;
}

void nppiFree(void* pData)
{
    std::free(pData);
}

NppStatus nppiNV12ToBGR_8u_P2C3R(const Npp8u* const pSrc[2], int rSrcStep, Npp8u* pDst, int nDstStep, NppiSize oSizeROI)
{
    if (pSrc == nullptr || pSrc[0] == nullptr || pSrc[1] == nullptr || pDst == nullptr)
        return NPP_NULL_POINTER_ERROR;
    if (oSizeROI.width <= 0 || oSizeROI.height <= 0)
        return NPP_SIZE_ERROR;
    if (rSrcStep < oSizeROI.width || int64_t{nDstStep} < int64_t{oSizeROI.width} * 3)
        return NPP_STEP_ERROR;
    // libyuv's RGB24 is B, G, R in memory.
    libyuv::NV12ToRGB24(pSrc[0], rSrcStep, pSrc[1], rSrcStep, pDst, nDstStep, oSizeROI.width, oSizeROI.height);
    return NPP_NO_ERROR;
}

cudaError_t cudaStreamSynchronize(cudaStream_t /*stream*/)
{
    return cudaSuccess;
}

cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width, size_t height,
                         cudaMemcpyKind kind)
{
    if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault)
        return cudaErrorInvalidValue;
    if (height == 0 || width == 0)
        return cudaSuccess;
    if (dst == nullptr || src == nullptr)
        return cudaErrorInvalidValue;
    if (dpitch < width || spitch < width)
        return cudaErrorInvalidPitchValue;
    // Device memory is host memory here, so every direction is a plain copy.
    auto* to = static_cast<unsigned char*>(dst);
    const auto* from = static_cast<const unsigned char*>(src);
    for (size_t row = 0; row < height; ++row)
        std::memcpy(to + row * dpitch, from + row * spitch, width);
    return cudaSuccess;
}

} // extern "C"
