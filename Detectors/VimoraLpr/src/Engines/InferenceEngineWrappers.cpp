/*
 * Builds the three kinds of SDK engine, each from plain settings and on a pool's build thread. A
 * Build method gathers the common arguments, calls its own SDK builder and passes the answer to
 * Finish, which rejects null, may record the cache digests, and warms the engine up before
 * wrapping it. The plate and recognizer builds also check a GPU cache first. Errors are thrown,
 * and reach the detector through the handle's future.
 */
#include "Engines/InferenceEngineWrappers.h"

#include <stdexcept>

#include "Engines/EngineCache.h"
#include "Pipeline/ValueMaps.h"

namespace LprVimora {

namespace {

using VimoraNumbers::VimoraRecognitionFactory;

constexpr const char* kLprKind = "lpr";
// Shared by the recognizer and the vehicle detection engine, which therefore use one cache
// directory.
constexpr const char* kVehicleKind = "vehicle";

// Arguments every builder shares.
struct CommonArguments {
    VimoraNumbers::NNPreferredBackend backend;
    int32_t option;
    std::string cacheDir;
    bool cacheDirEmpty;
};

CommonArguments CommonArgumentsFor(const EngineBuildSettings& settings, const char* kind)
{
    CommonArguments arguments;
    arguments.backend =
        settings.IsGpu() ? VimoraNumbers::NNPreferredBackend::GPU : VimoraNumbers::NNPreferredBackend::CPU;
    // The configured option counts on the CPU only: an engineOption of 3 is passed as 3 there and
    // as 0 on a GPU.
    arguments.option = settings.IsGpu() ? 0 : settings.engineOption;
    arguments.cacheDir = EngineCache::GetCacheDirectory(kind).string();
    arguments.cacheDirEmpty = arguments.cacheDir.empty();
    return arguments;
}

// Checks the build's answer, records the GPU cache it filled, warms the engine up.
template <class Wrapper>
std::shared_ptr<Wrapper> Finish(std::shared_ptr<VimoraNumbers::IInferenceEngine> engine,
                                const EngineBuildSettings& settings, const CommonArguments& arguments,
                                bool writesVerificationFile)
{
    if (!engine)
        throw std::runtime_error("Unable to create IInferenceEngine");
    // Written after the builder has returned, so the digests cover the files it left. A warm-up
    // that throws afterwards fails the build but leaves the digests in place.
    if (writesVerificationFile && settings.IsGpu() && !arguments.cacheDir.empty())
        EngineCache::WriteVerificationFile(arguments.cacheDir);
    engine->warmUp();
    return std::make_shared<Wrapper>(std::move(engine));
}

} // namespace

std::shared_ptr<InferenceEngineWrapper> InferenceEngineWrapper::Build(const EngineBuildSettings& settings)
{
    const CommonArguments arguments = CommonArgumentsFor(settings, kLprKind);
    const auto countries = ValueMaps::FindPlateCountries(settings.countries);
    // Thrown before the cache is verified, so a build that cannot succeed does not spend time
    // hashing files.
    if (countries.empty())
        throw std::runtime_error("No countries selected");
    // Has to come before the builder, which may load cached files or add new ones that the old
    // digests do not list.
    if (settings.IsGpu())
        EngineCache::VerifyCache(kLprKind);
    auto engine = VimoraRecognitionFactory::buildInferenceEngine(countries, arguments.option, settings.networksDir,
                                                                 arguments.cacheDir, arguments.backend,
                                                                 settings.deviceIndex, arguments.cacheDirEmpty);
    return Finish<InferenceEngineWrapper>(std::move(engine), settings, arguments, true);
}

std::shared_ptr<VehicleRecognizerInferenceEngineWrapper>
VehicleRecognizerInferenceEngineWrapper::Build(const EngineBuildSettings& settings)
{
    const CommonArguments arguments = CommonArgumentsFor(settings, kVehicleKind);
    // Two choices are packed into one number from 0 to 3. A nonzero nonCisRegion with
    // MediumAccuracyHighPerfomance gives 2 + 0 = 2; a zero region with any other accuracy text
    // gives 0 + 1 = 1.
    const int32_t family = settings.nonCisRegion != 0 ? 2 : 0;
    const int32_t accuracy = settings.brandModelNeuralType == "MediumAccuracyHighPerfomance" ? 0 : 1;
    // The cast relies on the numeric values of the SDK's enumerators, so they must keep matching
    // this sum.
    const auto neuralType = static_cast<VimoraNumbers::BrandModelNeuralType>(family + accuracy);
    if (settings.IsGpu())
        EngineCache::VerifyCache(kVehicleKind);
    auto engine = VimoraRecognitionFactory::buildVehicleRecognizerInferenceEngine(
        arguments.option, settings.networksDir, arguments.cacheDir, neuralType, arguments.backend, settings.deviceIndex,
        arguments.cacheDirEmpty);
    return Finish<VehicleRecognizerInferenceEngineWrapper>(std::move(engine), settings, arguments, true);
}

std::shared_ptr<VehicleDetInferenceEngineWrapper>
VehicleDetInferenceEngineWrapper::Build(const EngineBuildSettings& settings)
{
    const CommonArguments arguments = CommonArgumentsFor(settings, kVehicleKind);
    auto engine = VimoraRecognitionFactory::buildVehicleInferenceEngine(arguments.option, settings.networksDir,
                                                                        arguments.cacheDir, arguments.backend,
                                                                        settings.deviceIndex, arguments.cacheDirEmpty);
    // Passing false leaves the verification file alone; in the vehicle directory it is the
    // recognizer's build that writes it.
    return Finish<VehicleDetInferenceEngineWrapper>(std::move(engine), settings, arguments, false);
}

} // namespace LprVimora
