/*
 * Describes how a detector reports an event. A factory creates it for a sender, a name and a time,
 * its arguments are set by name through the adjuster from GetArgsAdjuster, and Commit or Cancel
 * concludes it.
 */
#pragma once

#include "OVN8/Buffers.h"
#include "OVN8/Geometry.h"

namespace OVN8::Analytics {

// Detector.h includes this header, so including it back would be circular; the pointers below need
// only the declaration.
struct IDetector;

struct IEventArgsAdjuster : IContract {
    virtual int32_t SetValue(const char* name, bool value) = 0;
    virtual int32_t SetValue(const char* name, int32_t value) = 0;
    virtual int32_t SetValue(const char* name, double value) = 0;
    // Without this overload a text argument would silently convert from pointer to bool and pick
    // the first SetValue.
    virtual int32_t SetValue(const char* name, const char* value) = 0;
    virtual int32_t SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value) = 0;
    virtual int32_t SetMask(const char* name, OVN8::IMask* value) = 0;
    virtual int32_t SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value) = 0;
    // Takes ownership of the buffer whatever it answers.
    virtual int32_t SetMultimediaBuffer(const char* name, OVN8::MFF::IMultimediaBuffer* value) = 0;
    virtual int32_t SetValue(const char* name) = 0;
};

struct IDetectorEvent : IContract {
    virtual const char* GetName() const = 0;
    virtual void Commit() = 0;
    virtual void Cancel() = 0;
    virtual IEventArgsAdjuster* GetArgsAdjuster() = 0;
};

struct IDetectorEventFactory : IContract {
    virtual IDetectorEvent* CreateEvent(IDetector* sender, const char* name, uint64_t time, int32_t phase) = 0;
    virtual IDetectorEvent* CreateTargetsEvent(IDetector* sender, const char* name, uint64_t time) = 0;
};

} // namespace OVN8::Analytics
