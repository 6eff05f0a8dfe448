// Speed estimators that record their set-up and answer the scripted speed.
#include "ScriptedState.h"

namespace VimoraNumbers {

// Empty because the scripted values live in the shared state, but it must be defined here for
// make_unique and for the destructor of impl.
struct VehicleVelocity::Impl {};

namespace {
ScriptedSdk::Sdk::State& TheState()
{
    return ScriptedSdk::Sdk::Instance().Internal();
}
} // namespace

VehicleVelocity::VehicleVelocity() : impl(std::make_unique<Impl>())
{
    std::lock_guard lock(TheState().mutex);
    ++TheState().counts.velocitiesAlive;
}

VehicleVelocity::~VehicleVelocity()
{
    std::lock_guard lock(TheState().mutex);
    --TheState().counts.velocitiesAlive;
}

// The set-up is recorded whether the scripted answer is true or false, and nothing is computed
// from it.
bool VehicleVelocity::InitWithRect(const std::vector<PointF>& points, float areaWidth, float areaHeight,
                                   int32_t frameWidth, int32_t frameHeight, SpeedEstimateExcludeRules rules)
{
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    state.velocityInits.push_back({points, areaWidth, areaHeight, frameWidth, frameHeight, rules});
    return state.velocityInitAnswer;
}

// Returns the scripted speed whatever the track and times are, even without an earlier
// InitWithRect. The leading false in the record marks a plate track; the vehicle overload writes
// true.
double VehicleVelocity::CalculateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs)
{
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    state.speedCalls.push_back({false, track.trackId, firstMs, lastMs});
    return state.speed;
}

// Goes through CalculateSpeed, so it leaves one SpeedCall. It must not lock the mutex itself,
// since CalculateSpeed does.
SpeedEstimate VehicleVelocity::EstimateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs)
{
    return {CalculateSpeed(track, firstMs, lastMs), 0, false};
}

double VehicleVelocity::CalculateSpeed(const VehicleTrack& track, uint64_t firstMs, uint64_t lastMs)
{
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    state.speedCalls.push_back({true, track.trackVehicleId, firstMs, lastMs});
    return state.speed;
}

} // namespace VimoraNumbers
