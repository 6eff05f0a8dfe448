/*
 * Reports a detector's targets to the host and, with lifeEvents on, raises a lengthy event from a
 * target's appearance to its end. BeginReport opens an enumerator for one time stamp, AddTarget
 * fills rows in it, and the end of the report object sends it as a TargetList event. Rows marked
 * Appeared or Ended also update liveTargets, which outlasts single reports. When the last shared
 * pointer to the helper goes, a final report ends the targets still live.
 */
#include "TargetsReportingHelper.h"

#include <stdexcept>
#include <utility>

namespace OVN8::Framework {
namespace {

constexpr const char* kLifeEventName = "TargetLifeEvent";

int32_t HostId(uint32_t id) noexcept
{
    // Clearing the top bit keeps the id from turning negative: 0x80000001 becomes 1. Inside the
    // helper, targets are still told apart by all 32 bits.
    return static_cast<int32_t>(id & 0x7FFFFFFFu);
}

int32_t LifeTime(uint64_t from, uint64_t to) noexcept
{
    // From 1000 to 3500 gives 2500. The mask keeps the result from being negative, and a span of
    // 2^31 starts again at 0.
    return static_cast<int32_t>((to - from) & 0x7FFFFFFFu);
}

} // namespace

// Holds the only strong reference to the helper; every shared pointer handed out
// shares ownership of this handle, whose end finishes the live targets.
class TargetsReportingHelper::Handle {
public:
    explicit Handle(std::unique_ptr<TargetsReportingHelper> helper) noexcept : helper(std::move(helper)) {}
    ~Handle()
    {
        if (helper)
            helper->Finish();
    }
    TargetsReportingHelper* Get() const noexcept { return helper.get(); }

private:
    std::unique_ptr<TargetsReportingHelper> helper;
};

TargetsReportingHelper::TargetsReportingHelper(OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                                               const CDetectorEventFactory& eventFactory, const std::string& objectName,
                                               bool lifeEvents)
    : enumeratorFactory(enumeratorFactory), eventFactory(eventFactory), objectName(objectName), lifeEvents(lifeEvents)
{
}

TargetsReportingHelper::~TargetsReportingHelper() = default;

std::shared_ptr<TargetsReportingHelper>
TargetsReportingHelper::Create(OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                               const CDetectorEventFactory& eventFactory, const std::string& objectName,
                               bool lifeEvents)
{
    auto handle = std::make_shared<Handle>(std::unique_ptr<TargetsReportingHelper>(
        new TargetsReportingHelper(enumeratorFactory, eventFactory, objectName, lifeEvents)));
    // Points at the helper but counts references on the handle. The self pointer set next is weak,
    // since a strong one inside the helper would keep the handle alive for good.
    std::shared_ptr<TargetsReportingHelper> shared(handle, handle->Get());
    shared->self = shared;
    return shared;
}

TargetsReportingHelper::TargetsReport TargetsReportingHelper::BeginReport(uint64_t time)
{
    return OpenReport(time, self.lock());
}

TargetsReportingHelper::TargetsReport TargetsReportingHelper::OpenReport(uint64_t time,
                                                                         std::shared_ptr<TargetsReportingHelper> share)
{
    OVN8::Analytics::ITargetEnumerator* enumerator =
        enumeratorFactory != nullptr ? enumeratorFactory->CreateTargetEnumerator(time) : nullptr;
    if (enumerator == nullptr)
        throw std::runtime_error("Failed to allocate target enumerator adjuster");
    // Set only once the enumerator exists, so a failed report leaves the former time in place for
    // life times and for Finish.
    lastTime = time;
    return TargetsReport(std::move(share), this, TargetEnumeratorHolder(enumerator));
}

TargetsReportingHelper::TargetsReport::TargetsReport(std::shared_ptr<TargetsReportingHelper> share,
                                                     TargetsReportingHelper* helper,
                                                     TargetEnumeratorHolder enumerator) noexcept
    : share(std::move(share)), helper(helper), enumerator(std::move(enumerator))
{
}

TargetsReportingHelper::TargetsReport::~TargetsReport()
{
    // In a report from BeginReport, share still keeps the helper alive here. The one opened by
    // Finish has no share and relies on the handle, which still owns the helper.
    if (enumerator)
        helper->RaiseReport(std::move(enumerator));
}

OVN8::Analytics::ITargetAdjuster* TargetsReportingHelper::TargetsReport::AddTarget(uint32_t id, int32_t objectClass,
                                                                                   int32_t lifeState,
                                                                                   const NormRect* rect)
{
    return helper->AddTarget(enumerator.Get(), id, objectClass, lifeState, rect);
}

OVN8::Analytics::ITargetAdjuster* TargetsReportingHelper::AddTarget(OVN8::Analytics::ITargetEnumerator* enumerator,
                                                                    uint32_t id, int32_t objectClass, int32_t lifeState,
                                                                    const NormRect* rect)
{
    OVN8::Analytics::ITargetAdjuster* target = enumerator != nullptr ? enumerator->AddTarget() : nullptr;
    if (target != nullptr) {
        const NormRect area = rect != nullptr ? *rect : NormRect{};
        const double xywh[4] = {area.x, area.y, area.width, area.height};
        target->SetLifeState(lifeState);
        target->SetRectangle(xywh);
        auto* args = static_cast<OVN8::Analytics::IEventArgsAdjuster*>(target);
        args->SetValue("ObjectId", HostId(id));
        args->SetValue("ObjectClassEnum", objectClass);
        if (lifeEvents) {
            // Looked up before Appear and End change the map, so an Ended row still gets its life
            // time, while a first appearance has none.
            auto live = liveTargets.find(id);
            if (live != liveTargets.end())
                args->SetValue("TargetLifeTime", LifeTime(live->second.beginTime, lastTime));
        }
    }
    // Runs even when no row could be made, so liveTargets keeps in step and the loop in Finish,
    // which waits for an empty map, comes to an end.
    if (lifeState == Appeared)
        Appear(id);
    else if (lifeState == Ended)
        End(id);
    return target;
}

void TargetsReportingHelper::Appear(uint32_t id)
{
    // The entry is made even without life events, as Finish needs it to report the target as
    // ended.
    TargetLife& life = liveTargets[id];
    if (!lifeEvents)
        return;
    // A target that appears again starts a new life event; the old one gets no end.
    CLengthyDetectorEventRaiser fresh(&eventFactory, kLifeEventName);
    if (life.raiser)
        *life.raiser = std::move(fresh);
    else
        life.raiser.emplace(std::move(fresh));
    life.beginTime = lastTime;
    // The raiser must already sit in its map entry, because the callbacks of the begin event keep
    // its address.
    CDetectorEvent begin = life.raiser->RaiseBegin(lastTime);
    begin.SetValue("TrackId", HostId(id));
    begin.SetValue("ObjectId", HostId(id));
    begin.Commit();
}

void TargetsReportingHelper::End(uint32_t id)
{
    auto live = liveTargets.find(id);
    if (live == liveTargets.end())
        return;
    TargetLife& life = live->second;
    // Only a life whose begin reached the host gets an end.
    if (lifeEvents && life.raiser && life.raiser->GetState() == CLengthyDetectorEventRaiser::Begun) {
        CDetectorEvent end = life.raiser->RaiseEnd(lastTime);
        end.SetValue("TrackId", HostId(id));
        end.SetValue("ObjectId", HostId(id));
        end.SetValue("TargetLifeTime", LifeTime(life.beginTime, lastTime));
        end.Commit();
    }
    // The end event has gone out of scope by now. Erasing destroys the raiser, whose destructor
    // would wait for an event still pending.
    liveTargets.erase(live);
}

void TargetsReportingHelper::RaiseReport(TargetEnumeratorHolder enumerator) noexcept
{
    try {
        CDetectorEvent event = eventFactory.CreateTargetsEvent("TargetList", enumerator->GetTimeStamp());
        event.SetMultimediaBuffer("TargetList", enumerator);
        enumerator.Reset();
        event.Commit();
    } catch (...) {
        // The holder still releases an enumerator the event did not take.
    }
}

void TargetsReportingHelper::Finish() noexcept
{
    try {
        // The weak self has expired by this point, so no share can be taken. The report is opened
        // even with nothing live and then goes out empty.
        TargetsReport report = OpenReport(lastTime, nullptr);
        while (!liveTargets.empty())
            report.AddTarget(liveTargets.begin()->first, 0, Ended, nullptr);
    } catch (...) {
        // Without an enumerator the live targets are dropped unreported.
    }
}

} // namespace OVN8::Framework
