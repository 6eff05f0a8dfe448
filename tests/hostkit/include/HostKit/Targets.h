#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "HostKit/Properties.h"
#include "OVN8/Contracts.h"

namespace HostKit {

// One target of a target list; its properties go to an embedded recorder.
class RecordingTarget final : public OVN8::Analytics::ITargetAdjuster {
public:
    using OVN8::Analytics::ITarget::QueryContract;
    const void* QueryContract(const char* typeName) const override;

    uint64_t GetTimeStamp() const override { return timeStamp; }
    int32_t GetLifeState() const override { return lifeState; }
    OVN8::Rect GetRect() const override { return rect; }
    int32_t GetObjectClass() const override { return objectClass; }
    uint32_t GetId() const override { return id; }
    double GetConfidence() const override { return confidence; }
    uint32_t GetParentId() const override { return parentId; }
    void SetLifeState(int32_t state) override { lifeState = state; }
    void SetRectangle(const double* xywh) override { rect = {xywh[0], xywh[1], xywh[2], xywh[3]}; }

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

    uint64_t timeStamp = 0;
    int32_t lifeState = 0;
    OVN8::Rect rect{};
    int32_t objectClass = 0;
    uint32_t id = 0;
    double confidence = 0;
    uint32_t parentId = 0;
    RecordingArgs args;
};

// A target list. It is never freed by Release: the factory keeps it so tests can
// count the releases afterwards.
class RecordingTargetEnumerator final : public OVN8::Analytics::ITargetEnumerator {
public:
    explicit RecordingTargetEnumerator(uint64_t time) : time(time) {}

    using OVN8::Analytics::ITargetEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint64_t GetTimeStamp() const override { return time; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(targets.size()); }
    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }
    bool MoveNext() override;
    OVN8::IContract* Current() override;
    void Reset() override { cursor = -1; }
    OVN8::Analytics::ITargetAdjuster* AddTarget() override;

    uint64_t time;
    std::vector<std::unique_ptr<RecordingTarget>> targets;
    int addRefs = 0;
    int releases = 0;
    bool refuseTargets = false; // AddTarget answers null

private:
    long cursor = -1;
};

class RecordingTargetEnumeratorFactory final : public OVN8::Analytics::ITargetEnumeratorFactory {
public:
    using OVN8::Analytics::ITargetEnumeratorFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t time) override;

    std::vector<RecordingTargetEnumerator*> Enumerators() const;
    // Every enumerator handed out was released exactly once.
    bool AllReleasedOnce() const;
    // Forgets every enumerator; only once the plug-in can no longer hold one.
    void Clear();

    bool nullEnumerators = false;
    bool refuseTargets = false;

private:
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<RecordingTargetEnumerator>> enumerators;
};

} // namespace HostKit
