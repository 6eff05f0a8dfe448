/*
 * Checks that the factory builds engines first and detectors or recognizers from them, and that
 * unusable input gives a null pointer instead of an exception. The first test follows the good
 * path for both backends; the second feeds wrong countries, folders and engines while a collecting
 * logger listens. The logger is shared with the factory, so it has to be detached again before the
 * test ends.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SdkTestSupport.h"

using namespace VimoraNumbers;

namespace {

using F = VimoraRecognitionFactory;

class CollectingLogger : public ILoggingObject {
public:
    void log(int level, const std::string& text) override { lines.emplace_back(level, text); }
    std::vector<std::pair<int, std::string>> lines;
};

TEST(Factory, EnginesBuildOnTheCpuFromTheNetworksFolder)
{
    for (auto backend : {NNPreferredBackend::CPU, NNPreferredBackend::GPU}) {
        auto plates = F::buildInferenceEngine({PlateCountry::Russia}, 0, SdkTest::NetworksDir(), "", backend, 0, true);
        // The vehicle engine builds although its folder does not exist, unlike the plate engine,
        // which is refused without its networks.
        auto vehicles = F::buildVehicleInferenceEngine(0, "/no/such/dir", "", backend, 0, true);
        auto recognizer = F::buildVehicleRecognizerInferenceEngine(0, "", "", BrandModelNeuralType::ExcludeSngMedium,
                                                                   backend, 3, false);
        ASSERT_TRUE(plates && vehicles && recognizer);
        EXPECT_NO_THROW(plates->warmUp());
        EXPECT_NE(F::buildLicensePlateDetector(plates, 0, RecognizerType::GPU, {}), nullptr);
        EXPECT_NE(F::buildVehicleDetector(vehicles, true, {}, {}), nullptr);
        EXPECT_NE(F::buildVehicleRecognizer(recognizer), nullptr);
    }
}

TEST(Factory, WrongInputsGiveNullAndALogLine)
{
    CollectingLogger logger;
    // The factory is handed the address of a local object, so setLogger(nullptr) below must run
    // before this scope is left. The checks in between are EXPECTs, which do not return early and
    // skip it.
    F::setLogger(&logger);
    auto plates = F::buildInferenceEngine({PlateCountry::Russia}, 0, SdkTest::NetworksDir(), "",
                                          NNPreferredBackend::CPU, 0, true);
    auto vehicles = F::buildVehicleInferenceEngine(0, "", "", NNPreferredBackend::CPU, 0, true);

    EXPECT_EQ(F::buildInferenceEngine({}, 0, SdkTest::NetworksDir(), "", NNPreferredBackend::CPU, 0, true), nullptr);
    // No networks, no plate engine.
    EXPECT_EQ(F::buildInferenceEngine({PlateCountry::Russia}, 0, "/no/such/dir", "", NNPreferredBackend::CPU, 0, true),
              nullptr);
    EXPECT_EQ(F::buildInferenceEngine({static_cast<PlateCountry>(400)}, 0, "", "", NNPreferredBackend::CPU, 0, true),
              nullptr);
    EXPECT_EQ(F::buildLicensePlateDetector(nullptr, 0, RecognizerType::CPU, {}), nullptr);
    // The engines are not interchangeable: a vehicle engine gives no plate detector, and a plate
    // engine gives no vehicle detector.
    EXPECT_EQ(F::buildLicensePlateDetector(vehicles, 0, RecognizerType::CPU, {}), nullptr);
    EXPECT_EQ(F::buildVehicleDetector(plates, true, {}, {}), nullptr);
    EXPECT_EQ(F::buildVehicleRecognizer(nullptr), nullptr);
    F::setLogger(nullptr);

    ASSERT_FALSE(logger.lines.empty());
    for (const auto& [level, text] : logger.lines)
        EXPECT_EQ(level, 0) << text;
    // Switched off: nothing more arrives.
    const auto before = logger.lines.size();
    F::buildLicensePlateDetector(nullptr, 0, RecognizerType::CPU, {});
    EXPECT_EQ(logger.lines.size(), before);
}

} // namespace
