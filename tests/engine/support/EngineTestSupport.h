#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Config/ComponentSettings.h"
#include "Config/DetectorConfig.h"
#include "Engines/VimoraEngine.h"
#include "HostKit/Logger.h"
#include "ScriptedSdk.h"

namespace EngineTests {

using LprVimora::DetectorConfig;
using LprVimora::DetectorKind;
using ScriptedSdk::Builder;
using ScriptedSdk::Outcome;

constexpr int32_t kCpu = VimoraCommon::DeviceInfo::CPU;
constexpr int32_t kGpu = VimoraCommon::DeviceInfo::NvidiaGPU;

// The logger every engine of the test process may hand to the SDK: the first engine
// constructed with a logger registers it for the life of the process, so it is
// registered once, before any test, from here.
HostKit::RecordingLogger& ProcessLogger();

std::shared_ptr<DetectorConfig> MakeConfig(DetectorKind kind, int32_t deviceType,
                                           const LprVimora::CountrySet& countries = {"Russia"},
                                           const std::string& gpuCacheDir = "");

// A GPU cache folder text unique to the running test, so pooled engines of other tests
// in the same process are never shared by accident.
std::string UniqueCacheKey();

// Sets or unsets GPU_CACHE_DIR for its lifetime.
class CacheRootGuard {
public:
    explicit CacheRootGuard(const std::optional<std::string>& value);
    ~CacheRootGuard();

private:
    std::optional<std::string> previous;
};

// A fresh directory below the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const boost::filesystem::path& Path() const { return path; }

private:
    boost::filesystem::path path;
};

void WriteFile(const boost::filesystem::path& file, const std::string& content);
std::string ReadFile(const boost::filesystem::path& file);

// Polls until the predicate holds; fails the test if it does not within a generous
// safety limit (the limit only guards against a hang, nothing is timed).
bool PollUntil(const std::function<bool()>& predicate);

// Polls Init until it answers true.
bool PollReady(LprVimora::VimoraEngine& engine);

// The frames the engine tests hand over.
constexpr LprVimora::FrameSize kFrame{1000, 500};
inline LprVimora::SpeedSettings SpeedOf(const DetectorConfig& config, LprVimora::FrameSize frame = kFrame)
{
    return LprVimora::ComponentSettings::From(config, frame).speed;
}
inline LprVimora::PlateDetectorSettings PlateOf(const DetectorConfig& config)
{
    return LprVimora::PlateDetectorSettings::From(config, kFrame);
}

// Resets the scripted SDK and the cache verification state; opens every gate after the
// test, before the fixture's engines are destroyed.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedSdk::Sdk& sdk = ScriptedSdk::Sdk::Instance();
    HostKit::RecordingLogger logger{0};
    CacheRootGuard noCache{std::nullopt};
};

} // namespace EngineTests
