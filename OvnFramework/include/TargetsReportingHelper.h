#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "BufferHolder.h"
#include "DetectorEventFactory.h"
#include "LengthyDetectorEventRaiser.h"
#include "NormRect.h"
#include "OVN8/Targets.h"

namespace OVN8::Framework {

// Reports tracked objects as one "TargetList" event per result list and keeps the
// set of live target ids, optionally with a "TargetLifeEvent" begin and end per
// target. When the last owner lets go, the targets still alive are ended in one
// final "TargetList".
class TargetsReportingHelper {
public:
    // Life phases of a target in a report.
    enum LifeState : int32_t { Continues = 0, Appeared = 1, Ended = 2 };

    // One result list. Closing it (its destruction) raises the "TargetList" event.
    class TargetsReport {
    public:
        TargetsReport(TargetsReport&& other) noexcept = default;
        TargetsReport& operator=(TargetsReport&&) = delete;
        TargetsReport(const TargetsReport&) = delete;
        TargetsReport& operator=(const TargetsReport&) = delete;
        ~TargetsReport();

        // The target's adjuster for further properties, or null when the host gave
        // none; the life bookkeeping happens either way.
        OVN8::Analytics::ITargetAdjuster* AddTarget(uint32_t id, int32_t objectClass, int32_t lifeState,
                                                    const NormRect* rect);

    private:
        friend class TargetsReportingHelper;
        TargetsReport(std::shared_ptr<TargetsReportingHelper> share, TargetsReportingHelper* helper,
                      TargetEnumeratorHolder enumerator) noexcept;

        std::shared_ptr<TargetsReportingHelper> share;
        TargetsReportingHelper* helper;
        TargetEnumeratorHolder enumerator;
    };

    static std::shared_ptr<TargetsReportingHelper> Create(OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                                                          const CDetectorEventFactory& eventFactory,
                                                          const std::string& objectName, bool lifeEvents);

    TargetsReportingHelper(const TargetsReportingHelper&) = delete;
    TargetsReportingHelper& operator=(const TargetsReportingHelper&) = delete;
    ~TargetsReportingHelper();

    // Throws std::runtime_error when the host gives no target enumerator.
    TargetsReport BeginReport(uint64_t time);

    const std::string& GetObjectName() const noexcept { return objectName; }
    bool HasLifeEvents() const noexcept { return lifeEvents; }
    bool IsLive(uint32_t id) const { return liveTargets.count(id) != 0; }
    size_t LiveCount() const noexcept { return liveTargets.size(); }

private:
    struct TargetLife {
        std::optional<CLengthyDetectorEventRaiser> raiser; // set when life events are on
        uint64_t beginTime = 0;
    };
    class Handle;

    TargetsReportingHelper(OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                           const CDetectorEventFactory& eventFactory, const std::string& objectName, bool lifeEvents);

    TargetsReport OpenReport(uint64_t time, std::shared_ptr<TargetsReportingHelper> share);
    OVN8::Analytics::ITargetAdjuster* AddTarget(OVN8::Analytics::ITargetEnumerator* enumerator, uint32_t id,
                                                int32_t objectClass, int32_t lifeState, const NormRect* rect);
    void Appear(uint32_t id);
    void End(uint32_t id);
    void RaiseReport(TargetEnumeratorHolder enumerator) noexcept;
    void Finish() noexcept;

    std::weak_ptr<TargetsReportingHelper> self;
    OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory;
    CDetectorEventFactory eventFactory;
    std::string objectName;
    bool lifeEvents;
    std::map<uint32_t, TargetLife> liveTargets;
    uint64_t lastTime = 0;
};

} // namespace OVN8::Framework
