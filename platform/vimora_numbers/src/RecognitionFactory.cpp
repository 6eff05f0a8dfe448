// The recognition itself is not built yet: every builder answers null, which the
// plug-in treats as a failed build and retries later.
#include <atomic>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers {

namespace {
std::atomic<ILoggingObject*> sdkLogger{nullptr};
} // namespace

std::shared_ptr<IInferenceEngine> VimoraRecognitionFactory::buildInferenceEngine(const std::vector<PlateCountry>&,
                                                                                 int32_t, const std::string&,
                                                                                 const std::string&, NNPreferredBackend,
                                                                                 int32_t, bool)
{
    return nullptr;
}

std::shared_ptr<IInferenceEngine> VimoraRecognitionFactory::buildVehicleInferenceEngine(int32_t, const std::string&,
                                                                                        const std::string&,
                                                                                        NNPreferredBackend, int32_t,
                                                                                        bool)
{
    return nullptr;
}

std::shared_ptr<IInferenceEngine>
VimoraRecognitionFactory::buildVehicleRecognizerInferenceEngine(int32_t, const std::string&, const std::string&,
                                                                BrandModelNeuralType, NNPreferredBackend, int32_t, bool)
{
    return nullptr;
}

std::shared_ptr<ILicensePlateDetector>
VimoraRecognitionFactory::buildLicensePlateDetector(const std::shared_ptr<IInferenceEngine>&, int32_t, RecognizerType,
                                                    const std::vector<Polyline>&)
{
    return nullptr;
}

std::shared_ptr<IVehicleDetector>
VimoraRecognitionFactory::buildVehicleDetector(const std::shared_ptr<IInferenceEngine>&, bool, RoiStrategy,
                                               const std::vector<Polyline>&)
{
    return nullptr;
}

std::shared_ptr<IVehicleRecognizer>
VimoraRecognitionFactory::buildVehicleRecognizer(const std::shared_ptr<IInferenceEngine>&)
{
    return nullptr;
}

void VimoraRecognitionFactory::setLogger(ILoggingObject* logger)
{
    sdkLogger.store(logger);
}

struct VehicleVelocity::Impl {};

VehicleVelocity::VehicleVelocity() : impl(std::make_unique<Impl>()) {}

VehicleVelocity::~VehicleVelocity() = default;

bool VehicleVelocity::InitWithRect(const std::vector<PointF>&, float, float, int32_t, int32_t,
                                   SpeedEstimateExcludeRules)
{
    return false;
}

double VehicleVelocity::CalculateSpeed(const TrackResult&, uint64_t, uint64_t)
{
    return 0;
}

double VehicleVelocity::CalculateSpeed(const VehicleTrack&, uint64_t, uint64_t)
{
    return 0;
}

} // namespace VimoraNumbers
