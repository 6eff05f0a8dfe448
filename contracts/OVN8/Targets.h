#pragma once

#include "OVN8/Events.h"

namespace OVN8::Analytics {

struct ITarget : IContract {
    virtual uint64_t GetTimeStamp() const = 0;
    virtual int32_t GetLifeState() const = 0;
    virtual Rect GetRect() const = 0;
    virtual int32_t GetObjectClass() const = 0;
    virtual uint32_t GetId() const = 0;
    virtual double GetConfidence() const = 0;
    virtual uint32_t GetParentId() const = 0;
};

// Target properties are set through the IEventArgsAdjuster base (static_cast, not a query).
struct ITargetAdjuster : ITarget, IEventArgsAdjuster {
    virtual void SetLifeState(int32_t state) = 0;
    virtual void SetRectangle(const double* xywh) = 0;
};

struct ITargetEnumerator : OVN8::MFF::IMultimediaBuffer {
    virtual bool MoveNext() = 0;
    virtual OVN8::IContract* Current() = 0;
    virtual void Reset() = 0;
    // The target stays owned by the enumerator.
    virtual ITargetAdjuster* AddTarget() = 0;
};

struct ITargetEnumeratorFactory : IContract {
    // Slots 1 to 6 are never called by the plug-in; they only keep the layout.
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    // The caller owns the enumerator.
    virtual ITargetEnumerator* CreateTargetEnumerator(uint64_t time) = 0;
};

} // namespace OVN8::Analytics
