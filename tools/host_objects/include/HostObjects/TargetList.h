/*
 * Owns a growing set of targets and walks them with a single cursor, so everyone who enumerates
 * the same list shares one position. A walk over two targets gets true, true, false from MoveNext;
 * Reset is needed before the next one.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "HostObjects/Cursor.h"
#include "HostObjects/Target.h"

namespace HostObjects {

// A target list as the host hands it out; how it is freed (AddRef/Release) is the
// owner's choice.
class TargetList : public OVN8::Analytics::ITargetEnumerator {
public:
    explicit TargetList(uint64_t time) : time(time) {}

    using OVN8::Analytics::ITargetEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::ITargetEnumerator, OVN8::MFF::IMultimediaBuffer>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return time; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(targets.size()); }
    bool MoveNext() override { return cursor.MoveNext(targets.size()); }
    // Null before the first MoveNext and after the last target; otherwise a pointer the list still
    // owns.
    OVN8::IContract* Current() override
    {
        if (!cursor.IsOn(targets.size()))
            return nullptr;
        return static_cast<OVN8::Analytics::ITarget*>(targets[cursor.Index()].get());
    }
    void Reset() override { cursor.Reset(); }
    OVN8::Analytics::ITargetAdjuster* AddTarget() override
    {
        // Each target has its own allocation, so adjusters returned earlier stay valid when the
        // vector grows.
        targets.push_back(std::make_unique<Target>(time));
        return targets.back().get();
    }

    uint64_t time;
    std::vector<std::unique_ptr<Target>> targets;

private:
    Cursor cursor;
};

} // namespace HostObjects
