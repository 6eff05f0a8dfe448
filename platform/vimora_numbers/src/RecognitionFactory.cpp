// Builders of the SDK's objects. Everything runs on the CPU: the plate networks are read
// from the networks folder and run with OpenCV's dnn module, so the GPU backend is
// answered with the same CPU engine (and says so in the log).
#include <exception>

#include "Engines.h"
#include "LicensePlateDetector.h"
#include "SdkLog.h"
#include "Vehicles/VehicleDetector.h"
#include "Vehicles/VehicleRecognizer.h"

namespace VimoraNumbers {

using Internal::CpuEngine;
using Internal::SdkLog;

namespace {

// A GPU request is not refused: the caller gets a CPU engine and a log line.
void NoteBackend(NNPreferredBackend backend, const char* what)
{
    if (backend == NNPreferredBackend::GPU)
        SdkLog(1, std::string(what) + ": no GPU support in this build; running on the CPU");
}

// Runs a builder and turns anything it throws into a log line and a null pointer, so callers have
// one failure to check for. The return type is taken from build, which is why the lambdas below
// spell theirs out: they return both nullptr and a pointer to a derived class.
template <class Build> auto Guarded(const char* what, Build build) -> decltype(build())
{
    try {
        return build();
    } catch (const std::exception& e) {
        SdkLog(0, std::string(what) + " failed: " + e.what());
    } catch (...) {
        SdkLog(0, std::string(what) + " failed");
    }
    return nullptr;
}

// Gives null for a null pointer, for another implementation of the interface and for an engine of
// the wrong kind. The builders below report all three with the same message.
std::shared_ptr<CpuEngine> EngineOf(const std::shared_ptr<IInferenceEngine>& engine, CpuEngine::Kind kind)
{
    auto own = std::dynamic_pointer_cast<CpuEngine>(engine);
    return own && own->kind == kind ? own : nullptr;
}

} // namespace

namespace Internal {

// Only logs; the plate networks are loaded when buildInferenceEngine makes the engine.
void CpuEngine::warmUp()
{
    SdkLog(1, "inference engine ready (CPU)");
}

} // namespace Internal

// Only the countries, the networks folder and the backend have an effect; the unnamed parameters
// are accepted and ignored.
std::shared_ptr<IInferenceEngine>
VimoraRecognitionFactory::buildInferenceEngine(const std::vector<PlateCountry>& countries, int32_t,
                                               const std::string& networksDir, const std::string&,
                                               NNPreferredBackend backend, int32_t, bool)
{
    return Guarded("buildInferenceEngine", [&]() -> std::shared_ptr<IInferenceEngine> {
        std::vector<PlateCountry> known;
        // An enum can hold a number outside its named values, so each is checked against the
        // range. Unknown ones are dropped silently and the order of the rest is kept, since
        // MatchFormat treats the order of its list as a preference.
        for (auto c : countries)
            if (static_cast<int32_t>(c) >= 0 && static_cast<int32_t>(c) < PlateCountryCount)
                known.push_back(c);
        // An empty list has to be stopped here because MatchFormat would take it to mean every
        // country.
        if (known.empty()) {
            SdkLog(0, "buildInferenceEngine: no known country given");
            return nullptr;
        }
        NoteBackend(backend, "buildInferenceEngine");
        // An exception from loading the networks ends in Guarded, so the caller sees null and the
        // reason is in the log.
        return std::make_shared<CpuEngine>(CpuEngine::Kind::Plates, std::move(known),
                                           Internal::PlateNetworks::Load(networksDir));
    });
}

// Takes no countries and reads no files: the engine made here carries little more than its kind,
// which buildVehicleDetector checks.
std::shared_ptr<IInferenceEngine> VimoraRecognitionFactory::buildVehicleInferenceEngine(int32_t, const std::string&,
                                                                                        const std::string&,
                                                                                        NNPreferredBackend backend,
                                                                                        int32_t, bool)
{
    return Guarded("buildVehicleInferenceEngine", [&]() -> std::shared_ptr<IInferenceEngine> {
        NoteBackend(backend, "buildVehicleInferenceEngine");
        return std::make_shared<CpuEngine>(CpuEngine::Kind::Vehicles, std::vector<PlateCountry>{});
    });
}

// Like the vehicle engine but of its own kind, so the two cannot be swapped between their
// builders. The neural type is ignored.
std::shared_ptr<IInferenceEngine> VimoraRecognitionFactory::buildVehicleRecognizerInferenceEngine(
    int32_t, const std::string&, const std::string&, BrandModelNeuralType, NNPreferredBackend backend, int32_t, bool)
{
    return Guarded("buildVehicleRecognizerInferenceEngine", [&]() -> std::shared_ptr<IInferenceEngine> {
        NoteBackend(backend, "buildVehicleRecognizerInferenceEngine");
        return std::make_shared<CpuEngine>(CpuEngine::Kind::VehicleRecognizer, std::vector<PlateCountry>{});
    });
}

std::shared_ptr<ILicensePlateDetector>
VimoraRecognitionFactory::buildLicensePlateDetector(const std::shared_ptr<IInferenceEngine>& engine, int32_t,
                                                    RecognizerType, const std::vector<Polyline>& roiPolylines)
{
    return Guarded("buildLicensePlateDetector", [&]() -> std::shared_ptr<ILicensePlateDetector> {
        // The kind check must come before networks is dereferenced below, as the engines for
        // vehicles are built without being given any.
        const auto own = EngineOf(engine, CpuEngine::Kind::Plates);
        if (!own) {
            SdkLog(0, "buildLicensePlateDetector: not a plate inference engine of this SDK");
            return nullptr;
        }
        return std::make_shared<Internal::LicensePlateDetector>(*own->networks, own->countries, roiPolylines);
    });
}

// The engine serves only as proof of the right kind and is not handed to the detector; the
// tracking flag, strategy and polylines are.
std::shared_ptr<IVehicleDetector>
VimoraRecognitionFactory::buildVehicleDetector(const std::shared_ptr<IInferenceEngine>& engine, bool trackVehicles,
                                               RoiStrategy strategy, const std::vector<Polyline>& roiPolylines)
{
    return Guarded("buildVehicleDetector", [&]() -> std::shared_ptr<IVehicleDetector> {
        if (!EngineOf(engine, CpuEngine::Kind::Vehicles)) {
            SdkLog(0, "buildVehicleDetector: not a vehicle inference engine of this SDK");
            return nullptr;
        }
        return std::make_shared<Internal::VehicleDetector>(trackVehicles, strategy, roiPolylines);
    });
}

// Here too the engine is only checked; the recognizer is built without arguments.
std::shared_ptr<IVehicleRecognizer>
VimoraRecognitionFactory::buildVehicleRecognizer(const std::shared_ptr<IInferenceEngine>& engine)
{
    return Guarded("buildVehicleRecognizer", [&]() -> std::shared_ptr<IVehicleRecognizer> {
        if (!EngineOf(engine, CpuEngine::Kind::VehicleRecognizer)) {
            SdkLog(0, "buildVehicleRecognizer: not a vehicle recognizer inference engine of this SDK");
            return nullptr;
        }
        return std::make_shared<Internal::VehicleRecognizer>();
    });
}

} // namespace VimoraNumbers
