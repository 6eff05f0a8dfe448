/*
 * Creates detectors for the host: the id picks a DetectorKind, and one LprDetector class serves
 * every kind. The target enumerator factory is fetched once, when the module is constructed, and
 * handed to each detector. CreateDetector answers bad arguments, unknown ids and exceptions with a
 * log line and null, whereas the constructor lets its exception out.
 */
#include "Module/Module.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Detector/VimoraLpr.h"
#include "Logging.h"

namespace LprVimora {

namespace {

constexpr const char* kLogFile = "Detectors/VimoraLpr/src/Module";

// Matches the whole id, case included. The caller rules out null first, since strcmp needs a real
// string; an unknown id gives nullopt rather than a default kind.
std::optional<DetectorKind> KindOf(const char* detectorId)
{
    if (std::strcmp(detectorId, "LprDetector_Vimora") == 0)
        return DetectorKind::Live;
    if (std::strcmp(detectorId, "LprDetector_VimoraParking") == 0)
        return DetectorKind::Parking;
    if (std::strcmp(detectorId, "LprDetector_VimoraArchive") == 0)
        return DetectorKind::Archive;
    return std::nullopt;
}

OVN8::Analytics::ITargetEnumeratorFactory* QueryTargetEnumeratorFactory(OVN8::IServiceProvider* services)
{
    auto* factory = static_cast<OVN8::Analytics::ITargetEnumeratorFactory*>(
        services->QueryService(OVN8::ContractName<OVN8::Analytics::ITargetEnumeratorFactory>()));
    if (factory == nullptr)
        throw std::runtime_error("Could not obtain ITargetEnumeratorFactory from service provider");
    return factory;
}

} // namespace

// The query runs in the initializer list, so a module without the factory never comes into being
// and CreateDetector need not test for it.
Module::Module(OVN8::IServiceProvider* services, const char* path)
    : BaseModule(services, path), targetEnumeratorFactory(QueryTargetEnumeratorFactory(services))
{
}

OVN8::Analytics::IDetector* Module::CreateDetector(const char* detectorId,
                                                   OVN8::Analytics::IDetectorEventFactory* eventFactory)
{
    try {
        if (detectorId == nullptr || eventFactory == nullptr) {
            OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "CreateDetector", "invalid arguments");
            return nullptr;
        }
        const std::optional<DetectorKind> kind = KindOf(detectorId);
        if (!kind) {
            OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "CreateDetector",
                    std::string("Detector '") + detectorId + "' is not supported");
            return nullptr;
        }
        auto detector = std::make_unique<LprDetector>(eventFactory, logger, modulePath, targetEnumeratorFactory, *kind);
        return detector.release(); // the host owns it now and ends it with Destroy
    } catch (const std::exception& e) {
        OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "CreateDetector",
                std::string("Error during detector creation: ") + e.what());
    } catch (...) {
        // Covers thrown objects that do not derive from std::exception.
        OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "CreateDetector",
                "Unknown error during detector creation");
    }
    return nullptr;
}

} // namespace LprVimora
