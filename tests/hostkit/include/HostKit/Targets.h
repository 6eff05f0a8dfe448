#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "HostKit/Properties.h"
#include "HostObjects/TargetList.h"
#include "HostObjects/TargetListFactory.h"
#include "OVN8/Contracts.h"

namespace HostKit {

using RecordingTarget = HostObjects::Target;

// A target list. It is never freed by Release: the factory keeps it so tests can
// count the releases afterwards.
class RecordingTargetEnumerator final : public HostObjects::TargetList {
public:
    using TargetList::TargetList;

    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }
    OVN8::Analytics::ITargetAdjuster* AddTarget() override { return refuseTargets ? nullptr : TargetList::AddTarget(); }

    int addRefs = 0;
    int releases = 0;
    bool refuseTargets = false; // AddTarget answers null
};

class RecordingTargetEnumeratorFactory final : public HostObjects::TargetListFactory {
public:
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
