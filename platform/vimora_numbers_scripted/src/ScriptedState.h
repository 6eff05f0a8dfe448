#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "ScriptedSdk.h"

namespace ScriptedSdk {

struct Sdk::State {
    struct BuilderState {
        std::deque<Outcome> next;
        Outcome standing;
        bool gateClosed = false;
        int waiting = 0;
        int calls = 0;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;

    std::array<BuilderState, BuilderCount> builders;
    std::function<void(const EngineBuildCall&)> engineHook;
    std::vector<EngineBuildCall> engineBuilds;
    std::vector<ComponentBuildCall> componentBuilds;
    int nextEngineId = 1;
    int enginesInFlight = 0;

    std::map<uint64_t, PlateFrame> plateFrames;
    std::vector<VimoraNumbers::TrackResult> plateFinalize;
    std::vector<FrameSeen> plateFramesSeen;
    bool keepFrameRecords = true;
    std::optional<std::string> finalizeError;

    std::map<uint64_t, VehicleFrame> vehicleFrames;
    std::vector<VimoraNumbers::VehicleTrack> vehicleFinalize;
    std::vector<FrameSeen> vehicleFramesSeen;

    RecognizerAnswer recognizerDefault;
    std::map<uint64_t, RecognizerAnswer> recognizerAt;
    std::vector<RecognizerCall> recognizerCalls;

    Counts counts;

    VimoraNumbers::ILoggingObject* logger = nullptr;
    int setLoggerCalls = 0;

    bool velocityInitAnswer = true;
    double speed = 0;
    std::vector<VelocityInit> velocityInits;
    std::vector<SpeedCall> speedCalls;

    BuilderState& Of(Builder builder) { return builders.at(static_cast<size_t>(builder)); }

    // Counts the call, lets the caller record its arguments under the lock, waits in a
    // closed gate, and returns the outcome to apply. Engine builds also run the hook.
    Outcome Enter(Builder builder, const std::function<void()>& record, const EngineBuildCall* engineCall);
    // Ends an engine build started by Enter.
    void LeaveEngineBuild();
};

// Throws as the outcome says; true when the builder should answer an object.
bool Apply(const Outcome& outcome);

FrameSeen Describe(const VimoraNumbers::Frame& frame);

} // namespace ScriptedSdk
