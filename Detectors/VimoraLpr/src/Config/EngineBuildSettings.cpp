/*
 * Copies the settings an engine is built from; a field not copied here would keep its default, and
 * a change to it would never lead to a new engine.
 */
#include "Config/EngineBuildSettings.h"

namespace LprVimora {

EngineBuildSettings EngineBuildSettings::From(const DetectorConfig& config)
{
    EngineBuildSettings settings;
    settings.deviceType = config.GetDeviceType();
    settings.deviceIndex = config.GetDeviceIndex();
    settings.engineOption = config.GetEngineOption();
    settings.countries = config.GetCountries();
    settings.networksDir = config.GetNetworksDir();
    settings.nonCisRegion = config.GetNonCisRegion();
    settings.brandModelNeuralType = config.GetBrandModelNeuralType();
    settings.gpuCacheDir = config.GetGpuCacheDir();
    return settings;
}

} // namespace LprVimora
