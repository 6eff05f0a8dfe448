/*
 * Stands in for the host side of a plug-in: factories hand out events and target lists whose
 * setters discard what they are given. Each object is a plain member of the one that returns it,
 * so a request for an event, its arguments, a target list or a new target yields the address of
 * something that already exists, with no allocation. Repeated requests get the same object. The
 * pointers last only as long as the factory they came from, which must therefore outlive its
 * users.
 */
#pragma once
// Host objects for benchmarks: they accept everything and keep nothing, so a long run
// measures the plug-in and not a recorder. Not final, so the compiler cannot turn the
// anchors' calls into direct ones, which a host's calls across the library never are.
#include "HostObjects/TargetListFactory.h"
#include "OVN8/Buffers.h"
#include "OVN8/ContractName.h"
#include "OVN8/Events.h"
#include "OVN8/Targets.h"

namespace BenchSupport {

// One class serves both as the arguments of an event and as a target in a list, since the adjuster
// interface for targets converts to the one for event arguments.
class NullArgs : public OVN8::Analytics::ITargetAdjuster {
public:
    using OVN8::Analytics::ITarget::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::ITarget, OVN8::Analytics::ITargetAdjuster,
                                 OVN8::Analytics::IEventArgsAdjuster>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return 0; }
    int32_t GetLifeState() const override { return 0; }
    OVN8::Rect GetRect() const override { return {}; }
    int32_t GetObjectClass() const override { return 0; }
    uint32_t GetId() const override { return 0; }
    double GetConfidence() const override { return 0; }
    uint32_t GetParentId() const override { return 0; }
    void SetLifeState(int32_t) override {}
    void SetRectangle(const double*) override {}
    int32_t SetValue(const char*, bool) override { return 0; }
    int32_t SetValue(const char*, int32_t) override { return 0; }
    int32_t SetValue(const char*, double) override { return 0; }
    int32_t SetValue(const char*, const char*) override { return 0; }
    int32_t SetRectangleArray(const char*, OVN8::IRectangleEnumerator*) override { return 0; }
    int32_t SetMask(const char*, OVN8::IMask*) override { return 0; }
    int32_t SetPolylineArray(const char*, OVN8::IPolylineEnumerator*) override { return 0; }
    int32_t SetMultimediaBuffer(const char*, OVN8::MFF::IMultimediaBuffer* buffer) override
    {
        // The call takes over one reference from the caller. Without this release, a buffer passed
        // in on each frame would never be given back and a long run would pile them up.
        if (buffer)
            buffer->Release();
        return 0;
    }
    int32_t SetValue(const char*) override { return 0; }
};

class NullEvent : public OVN8::Analytics::IDetectorEvent {
public:
    using OVN8::Analytics::IDetectorEvent::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::IDetectorEvent>(this, typeName);
    }
    const char* GetName() const override { return ""; }
    void Commit() override {}
    void Cancel() override {}
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return &args; }
    NullArgs args;
};

class NullEventFactory : public OVN8::Analytics::IDetectorEventFactory {
public:
    using OVN8::Analytics::IDetectorEventFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::IDetectorEventFactory>(this, typeName);
    }
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector*, const char*, uint64_t, int32_t) override
    {
        return &event;
    }
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector*, const char*, uint64_t) override
    {
        return &event;
    }
    NullEvent event;
};

class NullTargets : public OVN8::Analytics::ITargetEnumerator {
public:
    using OVN8::Analytics::ITargetEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::ITargetEnumerator, OVN8::MFF::IMultimediaBuffer>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return 0; }
    uint32_t GetSize() const override { return 0; }
    // Counting is pointless here because the list is a member of its factory, so a final release
    // must not delete it.
    void AddRef() override {}
    void Release() override {}
    // The list stays empty to a reader even after AddTarget, so a loop over it ends at once and
    // never reaches the null from Current.
    bool MoveNext() override { return false; }
    OVN8::IContract* Current() override { return nullptr; }
    void Reset() override {}
    OVN8::Analytics::ITargetAdjuster* AddTarget() override { return &target; }
    NullArgs target;
};

class NullTargetFactory : public HostObjects::TargetListFactory {
public:
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t) override { return &targets; }
    NullTargets targets;
};

} // namespace BenchSupport
