/*
 * Holds one detected object for both sides of the host interface: plug-in code reads and adjusts
 * it through the virtual methods, while host code works on the public fields directly. Life state
 * and rectangle have setters that change their fields; named properties are passed on to the
 * embedded recorder and never touch those fields.
 */
#pragma once

#include <cstdint>

#include "HostObjects/EventArgs.h"
#include "OVN8/ContractName.h"
#include "OVN8/Contracts.h"

namespace HostObjects {

// One target of a target list; its properties go to `args`, which the host reads
// back (also through QueryContract for EventArgs).
class Target final : public OVN8::Analytics::ITargetAdjuster {
public:
    explicit Target(uint64_t time = 0) : timeStamp(time) {}

    using OVN8::Analytics::ITarget::QueryContract;
    // The EventArgs answer points into this object, so it is valid only as long as the target
    // lives.
    const void* QueryContract(const char* typeName) const override
    {
        // The recorder is a member, not a base.
        if (OVN8::IsContract<EventArgs>(typeName))
            return &args;
        return OVN8::QueryAnswer<OVN8::Analytics::ITarget, OVN8::Analytics::ITargetAdjuster,
                                 OVN8::Analytics::IEventArgsAdjuster>(this, typeName);
    }

    uint64_t GetTimeStamp() const override { return timeStamp; }
    int32_t GetLifeState() const override { return lifeState; }
    OVN8::Rect GetRect() const override { return rect; }
    int32_t GetObjectClass() const override { return objectClass; }
    uint32_t GetId() const override { return id; }
    double GetConfidence() const override { return confidence; }
    uint32_t GetParentId() const override { return parentId; }
    void SetLifeState(int32_t state) override { lifeState = state; }
    // Reads four doubles in the order x, y, width, height; null leaves the previous rectangle in
    // place.
    void SetRectangle(const double* xywh) override
    {
        if (xywh != nullptr)
            rect = {xywh[0], xywh[1], xywh[2], xywh[3]};
    }

    // The named setters return what the recorder answers, so a failure chosen in args reaches the
    // caller unchanged.
    int32_t SetValue(const char* name, bool value) override { return args.SetValue(name, value); }
    int32_t SetValue(const char* name, int32_t value) override { return args.SetValue(name, value); }
    int32_t SetValue(const char* name, double value) override { return args.SetValue(name, value); }
    int32_t SetValue(const char* name, const char* value) override { return args.SetValue(name, value); }
    int32_t SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value) override
    {
        return args.SetRectangleArray(name, value);
    }
    int32_t SetMask(const char* name, OVN8::IMask* value) override { return args.SetMask(name, value); }
    int32_t SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value) override
    {
        return args.SetPolylineArray(name, value);
    }
    int32_t SetMultimediaBuffer(const char* name, OVN8::MFF::IMultimediaBuffer* value) override
    {
        return args.SetMultimediaBuffer(name, value);
    }
    int32_t SetValue(const char* name) override { return args.SetValue(name); }

    // Named properties do not feed these fields: after SetValue("confidence", 0.9) on a new
    // target, GetConfidence still returns 0 until the host assigns the field itself.
    uint64_t timeStamp;
    int32_t lifeState = 0;
    OVN8::Rect rect{};
    int32_t objectClass = 0;
    uint32_t id = 0;
    double confidence = 0;
    uint32_t parentId = 0;
    EventArgs args;
};

} // namespace HostObjects
