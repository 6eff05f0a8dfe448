// Builders, detectors and recognizers that answer from the script.
#include <stdexcept>
#include <utility>

#include "ScriptedState.h"

namespace ScriptedSdk {

namespace {

using namespace VimoraNumbers;

// Gives the builders and objects below the one process-wide state. It takes no lock, so callers
// lock state.mutex before they touch a field, or call a State method that locks it.
Sdk::State& TheState()
{
    return Sdk::Instance().Internal();
}

// The engine does no inference: it carries the kind and id it was built with, which EngineKind and
// EngineId read back through a dynamic_cast. The constructor and destructor keep enginesAlive in
// step with the engines that exist.
class ScriptedEngine final : public IInferenceEngine {
public:
    ScriptedEngine(Builder kind, int id) : kind(kind), id(id)
    {
        // std::mutex is not recursive, so the thread that creates or destroys an engine must not
        // hold state.mutex. BuildEngine keeps to this because Enter has released the lock before
        // it returns.
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.enginesAlive;
    }
    ~ScriptedEngine() override
    {
        std::lock_guard lock(TheState().mutex);
        --TheState().counts.enginesAlive;
    }
    void warmUp() override
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.warmUps;
    }

    // Both are fixed at construction, so EngineKind and EngineId can read them without the mutex.
    const Builder kind;
    const int id;
};

// live and current hold the answer for the last pushed frame: pushFrame fills them, the two
// getters copy them, finalizeTracks and reset empty them. They belong to one detector, while the
// script and the counts are shared through State.
class ScriptedPlateDetector final : public ILicensePlateDetector {
public:
    ScriptedPlateDetector()
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.plateDetectorsAlive;
    }
    ~ScriptedPlateDetector() override
    {
        std::lock_guard lock(TheState().mutex);
        --TheState().counts.plateDetectorsAlive;
    }

    void prepare() override
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.prepares;
    }

    // Looks the frame up by frameLabel and plays back what is scripted there. Counting and
    // recording come before the lookup, so unscripted and failing frames leave a trace as well.
    std::vector<TrackResult> pushFrame(const Frame& frame, uint64_t& label) override
    {
        auto& state = TheState();
        std::lock_guard lock(state.mutex);
        ++state.counts.pushFrames;
        if (state.keepFrameRecords)
            state.plateFramesSeen.push_back(Describe(frame));
        // The frame's own label is the default answer, which script.label may replace below.
        // Setting it before the lookup covers unscripted frames and frames that throw.
        label = frame.frameLabel;
        // Emptied before the lookup, so after an unscripted frame or a scripted error the getters
        // return nothing instead of the previous frame's tracks.
        live.clear();
        current.clear();
        auto found = state.plateFrames.find(frame.frameLabel);
        if (found == state.plateFrames.end())
            return {};
        const PlateFrame& script = found->second;
        if (script.error)
            throw std::runtime_error(*script.error);
        if (script.label)
            label = *script.label;
        live = script.live;
        // A scripted current wins even when it is an empty list. Without one, the last plate of
        // each live track is taken and tracks without plates are skipped: live tracks with plates
        // [A, B], [] and [C] give [B, C].
        if (script.current) {
            current = *script.current;
        } else {
            for (const auto& track : live)
                if (!track.plates.empty())
                    current.push_back(track.plates.back());
        }
        // Returned as a copy, so the script stays in place and another frame with the same label
        // gets the same answer.
        return script.finished;
    }

    std::vector<UnfinalizedTrack> unfinalizedTracks() override
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.unfinalizedCalls;
        return live;
    }

    std::vector<PlateResult> currentPlates() override
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.currentPlatesCalls;
        return current;
    }

    std::vector<TrackResult> finalizeTracks() override
    {
        auto& state = TheState();
        std::lock_guard lock(state.mutex);
        ++state.counts.plateFinalizes;
        // Checked before anything but the count changes, so a failed call leaves live, current and
        // the scripted tracks for a later attempt.
        if (state.finalizeError)
            throw std::runtime_error(*state.finalizeError);
        live.clear();
        current.clear();
        // Hands the scripted tracks over once: a second call returns an empty list until
        // PlatesOnFinalize sets new ones. The list sits in the shared state, so the first detector
        // to finalize takes all of it.
        return std::exchange(state.plateFinalize, {});
    }

    // Shares finalizeError with finalizeTracks, so FailFinalizing makes both throw. On success it
    // drops this detector's own tracks but leaves plateFinalize for a later finalizeTracks.
    void reset() override
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.resets;
        if (TheState().finalizeError)
            throw std::runtime_error(*TheState().finalizeError);
        live.clear();
        current.clear();
    }

private:
    std::vector<UnfinalizedTrack> live;
    std::vector<PlateResult> current;
};

// Keeps no tracks between calls, unlike the plate detector: pushFrame hands out the frame label as
// mark, and unfinalizedTracks uses that mark to look in the script again.
class ScriptedVehicleDetector final : public IVehicleDetector {
public:
    ScriptedVehicleDetector()
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.vehicleDetectorsAlive;
    }
    ~ScriptedVehicleDetector() override
    {
        std::lock_guard lock(TheState().mutex);
        --TheState().counts.vehicleDetectorsAlive;
    }

    std::vector<VehicleTrack> pushFrame(const Frame& frame, const std::vector<PlateResult>& plates,
                                        uint64_t& mark) override
    {
        auto& state = TheState();
        std::lock_guard lock(state.mutex);
        ++state.counts.vehiclePushFrames;
        FrameSeen seen = Describe(frame);
        // Describe fills in the frame's fields alone, so the plates passed along with the frame
        // are added here, before the record is stored.
        seen.plates = plates;
        if (state.keepFrameRecords)
            state.vehicleFramesSeen.push_back(std::move(seen));
        // Set before the lookup, so the caller has a usable mark even when the frame is unscripted
        // or throws.
        mark = frame.frameLabel;
        auto found = state.vehicleFrames.find(frame.frameLabel);
        if (found == state.vehicleFrames.end())
            return {};
        if (found->second.error)
            throw std::runtime_error(*found->second.error);
        return found->second.finished;
    }

    // Reads live from the script at the time of the call, whether or not a frame with that label
    // was pushed. An unknown mark gives an empty list, and an error scripted for the label is not
    // thrown here.
    std::vector<VehicleTrack> unfinalizedTracks(uint64_t mark) override
    {
        auto& state = TheState();
        std::lock_guard lock(state.mutex);
        ++state.counts.vehicleUnfinalizedCalls;
        auto found = state.vehicleFrames.find(mark);
        return found == state.vehicleFrames.end() ? std::vector<VehicleTrack>() : found->second.live;
    }

    std::vector<VehicleTrack> finalizeTracks() override
    {
        auto& state = TheState();
        std::lock_guard lock(state.mutex);
        ++state.counts.vehicleFinalizes;
        if (state.finalizeError)
            throw std::runtime_error(*state.finalizeError);
        // As with plates, the tracks are given out once, and a scripted error above leaves them in
        // place.
        return std::exchange(state.vehicleFinalize, {});
    }
};

// The operations share one path: Call notes the operation name and the frame, the method adds its
// own arguments, Answer records the call and picks the scripted answer, and the method returns one
// field of it. A new operation must go through the same steps to appear in RecognizerCalls.
class ScriptedRecognizer final : public IVehicleRecognizer {
public:
    ScriptedRecognizer()
    {
        std::lock_guard lock(TheState().mutex);
        ++TheState().counts.recognizersAlive;
    }
    ~ScriptedRecognizer() override
    {
        std::lock_guard lock(TheState().mutex);
        --TheState().counts.recognizersAlive;
    }

    // The corners, country and other arguments are recorded but do not influence the result, which
    // depends on the frame label and the script.
    Rect vehicleRectByPlate(const Frame& frame, const std::vector<Point>& corners, int32_t reserved,
                            PlateCountry country, bool doubleLine, RussianNumberType plateType) override
    {
        RecognizerCall call = Call("vehicleRectByPlate", frame);
        call.corners = corners;
        call.reserved = reserved;
        call.country = country;
        call.doubleLine = doubleLine;
        call.plateType = plateType;
        return Answer(std::move(call)).vehicleRect;
    }

    std::vector<BrandModel> brandModel(const Frame& frame, const Rect& vehicle, PlateCountry country) override
    {
        RecognizerCall call = Call("brandModel", frame);
        call.rect = vehicle;
        call.country = country;
        return Answer(std::move(call)).brandModels;
    }

    std::string color(const Frame& frame, const Rect& vehicle) override
    {
        RecognizerCall call = Call("color", frame);
        call.rect = vehicle;
        return Answer(std::move(call)).color;
    }

    // The thresholds and minShare are recorded, not applied: the status returned is the scripted
    // one whatever their values.
    HeadlightStatusV2 headlights(const Frame& frame, const std::vector<Point>& corners, int32_t reserved,
                                 PlateCountry country, bool doubleLine, RussianNumberType plateType, float onThreshold,
                                 float highThreshold, float minShare) override
    {
        RecognizerCall call = Call("headlights", frame);
        call.corners = corners;
        call.reserved = reserved;
        call.country = country;
        call.doubleLine = doubleLine;
        call.plateType = plateType;
        call.onThreshold = onThreshold;
        call.highThreshold = highThreshold;
        call.minShare = minShare;
        return Answer(std::move(call)).headlights;
    }

private:
    // Arguments that an operation does not set keep the defaults of RecognizerCall.
    static RecognizerCall Call(const char* operation, const Frame& frame)
    {
        RecognizerCall call;
        call.operation = operation;
        call.frame = Describe(frame);
        return call;
    }

    static RecognizerAnswer Answer(RecognizerCall call)
    {
        auto& state = TheState();
        std::lock_guard lock(state.mutex);
        // Read before the move below, which may leave call.frame without its values.
        const uint64_t label = call.frame.frameLabel;
        // Stored before the error check, so a call that is scripted to fail is recorded too.
        state.recognizerCalls.push_back(std::move(call));
        auto found = state.recognizerAt.find(label);
        // An entry for the label replaces the default answer as a whole. If the entry for label 7
        // sets just a color, brandModel on that frame returns the entry's own brandModels, not
        // those of recognizerDefault.
        const RecognizerAnswer& answer = found == state.recognizerAt.end() ? state.recognizerDefault : found->second;
        if (answer.error)
            throw std::runtime_error(*answer.error);
        return answer;
    }
};

// Common path of the three engine builders: Enter records the call and chooses the outcome, Apply
// turns it into a throw, a null or permission to go on, and the engine is made last.
std::shared_ptr<IInferenceEngine> BuildEngine(EngineBuildCall call)
{
    auto& state = TheState();
    int id = 0;
    const Outcome outcome = state.Enter(
        call.builder,
        [&] {
            // Runs under the lock held by Enter, so ids are unique. The id is written into call
            // before the copy is stored and before the hook sees it. A build that then fails has
            // still used its id: if build 1 throws, the next engine gets 2.
            id = state.nextEngineId++;
            call.engineId = id;
            state.engineBuilds.push_back(call);
        },
        &call);
    // Lowers enginesInFlight on every way out from here: an engine, a null, or an exception from
    // Apply. It is destroyed after the return value is made, so constructing the engine still
    // counts as part of the build.
    struct Leave {
        Sdk::State& state;
        ~Leave() { state.LeaveEngineBuild(); }
    } leave{state};
    if (!Apply(outcome))
        return nullptr;
    return std::make_shared<ScriptedEngine>(call.builder, id);
}

int IdOf(const std::shared_ptr<IInferenceEngine>& engine)
{
    return Sdk::EngineId(engine.get());
}

} // namespace

// Answers 0 for a null pointer and for an engine of another class. Real ids start at 1, so 0
// cannot be mistaken for one.
int Sdk::EngineId(const IInferenceEngine* engine)
{
    const auto* scripted = dynamic_cast<const ScriptedEngine*>(engine);
    return scripted == nullptr ? 0 : scripted->id;
}

// A null pointer throws as well, because dynamic_cast turns null into null.
Builder Sdk::EngineKind(const IInferenceEngine* engine)
{
    const auto* scripted = dynamic_cast<const ScriptedEngine*>(engine);
    if (scripted == nullptr)
        throw std::invalid_argument("not an engine of the scripted SDK");
    return scripted->kind;
}

} // namespace ScriptedSdk

namespace VimoraNumbers {

using ScriptedSdk::Builder;
using ScriptedSdk::ComponentBuildCall;
using ScriptedSdk::EngineBuildCall;

std::shared_ptr<IInferenceEngine>
VimoraRecognitionFactory::buildInferenceEngine(const std::vector<PlateCountry>& countries, int32_t option,
                                               const std::string& networksDir, const std::string& cacheDir,
                                               NNPreferredBackend backend, int32_t deviceIndex, bool cacheDirEmpty)
{
    // The values are matched to the fields of EngineBuildCall by position, so a change of field
    // order there must be repeated in the three engine builders. The nullopt says that this
    // builder takes no neuralType; BuildEngine fills in engineId.
    EngineBuildCall call{Builder::PlateEngine, countries, option,      networksDir,  cacheDir,
                         std::nullopt,         backend,   deviceIndex, cacheDirEmpty};
    return ScriptedSdk::BuildEngine(std::move(call));
}

std::shared_ptr<IInferenceEngine>
VimoraRecognitionFactory::buildVehicleInferenceEngine(int32_t option, const std::string& networksDir,
                                                      const std::string& cacheDir, NNPreferredBackend backend,
                                                      int32_t deviceIndex, bool cacheDirEmpty)
{
    EngineBuildCall call{Builder::VehicleEngine, {},      option,      networksDir,  cacheDir,
                         std::nullopt,           backend, deviceIndex, cacheDirEmpty};
    return ScriptedSdk::BuildEngine(std::move(call));
}

std::shared_ptr<IInferenceEngine> VimoraRecognitionFactory::buildVehicleRecognizerInferenceEngine(
    int32_t option, const std::string& networksDir, const std::string& cacheDir, BrandModelNeuralType neuralType,
    NNPreferredBackend backend, int32_t deviceIndex, bool cacheDirEmpty)
{
    // The one engine builder that passes a neuralType; its country list is empty, as for the
    // vehicle engine.
    EngineBuildCall call{
        Builder::RecognizerEngine, {}, option, networksDir, cacheDir, neuralType, backend, deviceIndex, cacheDirEmpty};
    return ScriptedSdk::BuildEngine(std::move(call));
}

// A null engine is accepted and recorded as engineId 0. The detector gets no reference to the
// engine, so it does not keep the engine alive.
std::shared_ptr<ILicensePlateDetector>
VimoraRecognitionFactory::buildLicensePlateDetector(const std::shared_ptr<IInferenceEngine>& engine, int32_t option,
                                                    RecognizerType type, const std::vector<Polyline>& roiPolylines)
{
    auto& state = ScriptedSdk::TheState();
    ComponentBuildCall call;
    call.builder = Builder::PlateDetector;
    call.engineId = ScriptedSdk::IdOf(engine);
    call.option = option;
    call.recognizerType = type;
    call.polylines = roiPolylines;
    // The lambda runs under the lock inside Enter, which makes the push_back safe against other
    // builds. The nullptr keeps this call out of the in-flight count and away from the engine
    // hook.
    const auto outcome = state.Enter(
        call.builder, [&] { state.componentBuilds.push_back(call); }, nullptr);
    if (!ScriptedSdk::Apply(outcome))
        return nullptr;
    return std::make_shared<ScriptedSdk::ScriptedPlateDetector>();
}

// The tracking flag, strategy and polylines are kept for ComponentBuilds; they do not change what
// the detector answers.
std::shared_ptr<IVehicleDetector>
VimoraRecognitionFactory::buildVehicleDetector(const std::shared_ptr<IInferenceEngine>& engine, bool trackVehicles,
                                               RoiStrategy strategy, const std::vector<Polyline>& roiPolylines)
{
    auto& state = ScriptedSdk::TheState();
    ComponentBuildCall call;
    call.builder = Builder::VehicleDetector;
    call.engineId = ScriptedSdk::IdOf(engine);
    call.trackVehicles = trackVehicles;
    call.strategy = strategy;
    call.polylines = roiPolylines;
    const auto outcome = state.Enter(
        call.builder, [&] { state.componentBuilds.push_back(call); }, nullptr);
    if (!ScriptedSdk::Apply(outcome))
        return nullptr;
    return std::make_shared<ScriptedSdk::ScriptedVehicleDetector>();
}

std::shared_ptr<IVehicleRecognizer>
VimoraRecognitionFactory::buildVehicleRecognizer(const std::shared_ptr<IInferenceEngine>& engine)
{
    auto& state = ScriptedSdk::TheState();
    ComponentBuildCall call;
    call.builder = Builder::Recognizer;
    call.engineId = ScriptedSdk::IdOf(engine);
    const auto outcome = state.Enter(
        call.builder, [&] { state.componentBuilds.push_back(call); }, nullptr);
    // Apply throws or returns false before a recognizer exists, so a failed build does not touch
    // recognizersAlive.
    if (!ScriptedSdk::Apply(outcome))
        return nullptr;
    return std::make_shared<ScriptedSdk::ScriptedRecognizer>();
}

// Stores the pointer without taking ownership. Sdk::Reset leaves both the logger and the call
// count as they are.
void VimoraRecognitionFactory::setLogger(ILoggingObject* logger)
{
    auto& state = ScriptedSdk::TheState();
    std::lock_guard lock(state.mutex);
    state.logger = logger;
    ++state.setLoggerCalls;
}

} // namespace VimoraNumbers
