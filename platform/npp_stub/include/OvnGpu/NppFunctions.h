#pragma once

// The few NPP and CUDA runtime functions the plug-in calls, declared from their C
// signatures. They resolve to NVIDIA's libraries or to our host-memory stand-in.

#if defined(OVN_NPP_STUB_BUILDING)
#define OVN_NPP_API __attribute__((visibility("default")))
#else
#define OVN_NPP_API
#endif

#include <stddef.h>

extern "C" {

typedef unsigned char Npp8u;

typedef enum {
    NPP_NO_ERROR = 0,
    NPP_SUCCESS = NPP_NO_ERROR,
    NPP_SIZE_ERROR = -6,
    NPP_NULL_POINTER_ERROR = -8,
    NPP_MEMORY_ALLOCATION_ERR = -12,
    NPP_STEP_ERROR = -14,
} NppStatus;

typedef struct {
    int width;
    int height;
} NppiSize;

typedef enum { cudaSuccess = 0, cudaErrorInvalidValue = 1, cudaErrorInvalidPitchValue = 12 } cudaError_t;

typedef enum {
    cudaMemcpyHostToHost = 0,
    cudaMemcpyHostToDevice = 1,
    cudaMemcpyDeviceToHost = 2,
    cudaMemcpyDeviceToDevice = 3,
    cudaMemcpyDefault = 4,
} cudaMemcpyKind;

typedef struct CUstream_st* cudaStream_t;

// Pitched device image of 3 x 8-bit channels; the pitch goes to *pStepBytes. Null on failure.
OVN_NPP_API Npp8u* nppiMalloc_8u_C3(int nWidthPixels, int nHeightPixels, int* pStepBytes);

OVN_NPP_API void nppiFree(void* pData);

// NV12 (luma plane, then interleaved CbCr plane; both rSrcStep apart) to packed B, G, R.
OVN_NPP_API NppStatus nppiNV12ToBGR_8u_P2C3R(const Npp8u* const pSrc[2], int rSrcStep, Npp8u* pDst, int nDstStep,
                                             NppiSize oSizeROI);

OVN_NPP_API cudaError_t cudaStreamSynchronize(cudaStream_t stream);

// Copies height rows of width bytes between pitched images (blocking).
OVN_NPP_API cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                                     size_t height, cudaMemcpyKind kind);

} // extern "C"
