#pragma once

#include <cstdint>
#include <string>

#include "Config/DetectorConfig.h"

namespace LprVimora {

// What an inference-engine build reads from the configuration, copied on the caller's
// thread under the detector's lock, so a build never races property writes.
struct EngineBuildSettings {
    int32_t deviceType = VimoraCommon::DeviceInfo::CPU;
    int32_t deviceIndex = 0;
    int32_t engineOption = 0;
    CountrySet countries;
    std::string networksDir;
    int32_t nonCisRegion = 1;
    std::string brandModelNeuralType;
    std::string gpuCacheDir;

    static EngineBuildSettings From(const DetectorConfig& config);
    bool IsGpu() const noexcept { return deviceType == VimoraCommon::DeviceInfo::NvidiaGPU; }
    bool operator==(const EngineBuildSettings&) const = default;
};

} // namespace LprVimora
