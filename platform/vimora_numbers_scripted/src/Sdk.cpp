#include <stdexcept>

#include "ScriptedState.h"

namespace ScriptedSdk {

Outcome Sdk::State::Enter(Builder builder, const std::function<void()>& record, const EngineBuildCall* engineCall)
{
    std::unique_lock lock(mutex);
    BuilderState& state = Of(builder);
    ++state.calls;
    // Runs with the mutex held, so record must not call anything that locks it, such as the Sdk
    // methods.
    record();
    if (engineCall != nullptr) {
        ++enginesInFlight;
        // Counted before the gate, so builds held there are in flight too: two engine builds
        // waiting together raise the maximum to at least 2.
        counts.maxConcurrentEngineBuilds = std::max(counts.maxConcurrentEngineBuilds, enginesInFlight);
    }
    if (state.gateClosed) {
        ++state.waiting;
        // Wakes WaitUntilWaiting, which sleeps on the same condition variable as the gates. That
        // sharing is why notify_all is used: notify_one could wake a thread whose condition is
        // still false.
        changed.notify_all();
        changed.wait(lock, [&] { return !state.gateClosed; });
        --state.waiting;
    }
    // Chosen after the gate, so an outcome queued while the call was held still applies to it. A
    // queued outcome is used once, then the standing one returns: with Succeed standing and one
    // Throw queued, the first call throws and the second succeeds.
    Outcome outcome = state.standing;
    if (!state.next.empty()) {
        outcome = state.next.front();
        state.next.pop_front();
    }
    // Copied and then called without the lock, so the hook may use Sdk methods, and replacing it
    // meanwhile does not disturb this call. It runs whatever the outcome is, before that outcome
    // is applied.
    auto hook = engineHook;
    lock.unlock();
    if (engineCall != nullptr && hook)
        hook(*engineCall);
    return outcome;
}

void Sdk::State::LeaveEngineBuild()
{
    std::lock_guard lock(mutex);
    --enginesInFlight;
}

bool Apply(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::Succeed:
        return true;
    case Outcome::Kind::Null:
        return false;
    case Outcome::Kind::Throw:
        throw std::runtime_error(outcome.text);
    case Outcome::Kind::ThrowUnknown:
        // An int does not derive from std::exception, so a handler for std::exception misses it
        // and catch (...) is needed.
        throw 42;
    }
    return false;
}

FrameSeen Describe(const VimoraNumbers::Frame& frame)
{
    FrameSeen seen;
    seen.data = frame.data;
    seen.width = frame.width;
    seen.height = frame.height;
    seen.step = frame.step;
    seen.device = frame.device;
    seen.color = frame.color;
    seen.frameLabel = frame.frameLabel;
    seen.timestampMicrosecond = frame.timestampMicrosecond;
    return seen;
}

Sdk::Sdk() : state(std::make_unique<State>()) {}

Sdk& Sdk::Instance()
{
    static Sdk instance;
    return instance;
}

// Drops the recorded calls and keeps the script, the gates, the counts and the number of calls per
// builder.
void Sdk::ForgetRecords()
{
    std::lock_guard lock(state->mutex);
    State& s = *state;
    s.engineBuilds.clear();
    s.componentBuilds.clear();
    s.plateFramesSeen.clear();
    s.vehicleFramesSeen.clear();
    s.recognizerCalls.clear();
    s.velocityInits.clear();
    s.speedCalls.clear();
}

// Returns the script and the records to their starting values. nextEngineId goes on, so engines
// built before and after a reset have different ids; enginesInFlight and waiting stay too, because
// the builds under way lower them themselves.
void Sdk::Reset()
{
    std::lock_guard lock(state->mutex);
    State& s = *state;
    for (auto& builder : s.builders) {
        builder.next.clear();
        builder.standing = Outcome::Succeed();
        builder.gateClosed = false;
        builder.calls = 0;
    }
    s.engineHook = nullptr;
    s.engineBuilds.clear();
    s.componentBuilds.clear();
    s.plateFrames.clear();
    s.plateFinalize.clear();
    s.plateFramesSeen.clear();
    s.keepFrameRecords = true;
    s.finalizeError.reset();
    s.vehicleFrames.clear();
    s.vehicleFinalize.clear();
    s.vehicleFramesSeen.clear();
    s.recognizerDefault = RecognizerAnswer();
    s.recognizerAt.clear();
    s.recognizerCalls.clear();
    // Objects that outlive the reset lower these counts when they are destroyed. Starting again
    // from 0 would then take them below zero.
    Counts kept;
    kept.enginesAlive = s.counts.enginesAlive;
    kept.plateDetectorsAlive = s.counts.plateDetectorsAlive;
    kept.vehicleDetectorsAlive = s.counts.vehicleDetectorsAlive;
    kept.recognizersAlive = s.counts.recognizersAlive;
    kept.velocitiesAlive = s.counts.velocitiesAlive;
    s.counts = kept;
    s.velocityInitAnswer = true;
    s.speed = 0;
    s.velocityInits.clear();
    s.speedCalls.clear();
    // The gates were opened above, and builds held there must be woken to notice it. They then
    // succeed, since the queues are empty and Succeed is standing.
    s.changed.notify_all();
}

void Sdk::Next(Builder builder, Outcome outcome)
{
    std::lock_guard lock(state->mutex);
    state->Of(builder).next.push_back(std::move(outcome));
}

void Sdk::Always(Builder builder, Outcome outcome)
{
    std::lock_guard lock(state->mutex);
    state->Of(builder).standing = std::move(outcome);
}

void Sdk::CloseGate(Builder builder)
{
    std::lock_guard lock(state->mutex);
    state->Of(builder).gateClosed = true;
}

void Sdk::OpenGate(Builder builder)
{
    std::lock_guard lock(state->mutex);
    state->Of(builder).gateClosed = false;
    state->changed.notify_all();
}

// Blocks, without a time limit, until at least count calls are held at the builder's gate. It lets
// a caller be sure that a build is under way before it acts.
void Sdk::WaitUntilWaiting(Builder builder, int count)
{
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->Of(builder).waiting >= count; });
}

void Sdk::OnEngineBuild(std::function<void(const EngineBuildCall&)> hook)
{
    std::lock_guard lock(state->mutex);
    state->engineHook = std::move(hook);
}

int Sdk::Calls(Builder builder) const
{
    std::lock_guard lock(state->mutex);
    return state->Of(builder).calls;
}

std::vector<EngineBuildCall> Sdk::EngineBuilds() const
{
    std::lock_guard lock(state->mutex);
    return state->engineBuilds;
}

// Includes builds that returned null or threw, since Enter records the call before the outcome is
// known.
std::vector<EngineBuildCall> Sdk::EngineBuilds(Builder builder) const
{
    std::lock_guard lock(state->mutex);
    std::vector<EngineBuildCall> result;
    for (const auto& call : state->engineBuilds)
        if (call.builder == builder)
            result.push_back(call);
    return result;
}

std::vector<ComponentBuildCall> Sdk::ComponentBuilds(Builder builder) const
{
    std::lock_guard lock(state->mutex);
    std::vector<ComponentBuildCall> result;
    for (const auto& call : state->componentBuilds)
        if (call.builder == builder)
            result.push_back(call);
    return result;
}

// Creates an empty entry when the label has none. The reference stays valid while other labels are
// added, as std::map does not move its elements, but Reset destroys the entry.
PlateFrame& Sdk::PlatesAt(uint64_t label)
{
    std::lock_guard lock(state->mutex);
    return state->plateFrames[label];
}

void Sdk::PlatesOnFinalize(std::vector<VimoraNumbers::TrackResult> tracks)
{
    std::lock_guard lock(state->mutex);
    state->plateFinalize = std::move(tracks);
}

// The error is not used up by a throw: it stays until nullopt is passed or Reset is called. It
// applies to finalizing plates and vehicles and to the plate detector's reset.
void Sdk::FailFinalizing(std::optional<std::string> text)
{
    std::lock_guard lock(state->mutex);
    state->finalizeError = std::move(text);
}

std::vector<FrameSeen> Sdk::PlateFrames() const
{
    std::lock_guard lock(state->mutex);
    return state->plateFramesSeen;
}

void Sdk::KeepFrameRecords(bool keep)
{
    std::lock_guard lock(state->mutex);
    state->keepFrameRecords = keep;
}

VehicleFrame& Sdk::VehiclesAt(uint64_t label)
{
    std::lock_guard lock(state->mutex);
    return state->vehicleFrames[label];
}

void Sdk::VehiclesOnFinalize(std::vector<VimoraNumbers::VehicleTrack> tracks)
{
    std::lock_guard lock(state->mutex);
    state->vehicleFinalize = std::move(tracks);
}

std::vector<FrameSeen> Sdk::VehicleFrames() const
{
    std::lock_guard lock(state->mutex);
    return state->vehicleFramesSeen;
}

RecognizerAnswer& Sdk::RecognizerDefault()
{
    std::lock_guard lock(state->mutex);
    return state->recognizerDefault;
}

// Creates the entry if needed, and from then on that label no longer falls back to
// RecognizerDefault, even if nothing is set in it.
RecognizerAnswer& Sdk::RecognizerAt(uint64_t label)
{
    std::lock_guard lock(state->mutex);
    return state->recognizerAt[label];
}

std::vector<RecognizerCall> Sdk::RecognizerCalls() const
{
    std::lock_guard lock(state->mutex);
    return state->recognizerCalls;
}

Counts Sdk::GetCounts() const
{
    std::lock_guard lock(state->mutex);
    return state->counts;
}

VimoraNumbers::ILoggingObject* Sdk::Logger() const
{
    std::lock_guard lock(state->mutex);
    return state->logger;
}

int Sdk::SetLoggerCalls() const
{
    std::lock_guard lock(state->mutex);
    return state->setLoggerCalls;
}

void Sdk::SetVelocityInitAnswer(bool answer)
{
    std::lock_guard lock(state->mutex);
    state->velocityInitAnswer = answer;
}

void Sdk::SetSpeed(double metresPerSecond)
{
    std::lock_guard lock(state->mutex);
    state->speed = metresPerSecond;
}

std::vector<VelocityInit> Sdk::VelocityInits() const
{
    std::lock_guard lock(state->mutex);
    return state->velocityInits;
}

std::vector<SpeedCall> Sdk::SpeedCalls() const
{
    std::lock_guard lock(state->mutex);
    return state->speedCalls;
}

} // namespace ScriptedSdk
