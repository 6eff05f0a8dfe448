/*
 * Builds a detector from a plugin path, with the cache folder given through the process
 * environment, and reads back what its configuration then holds.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "Detector/VimoraLpr.h"
#include "HostKit/Host.h"

namespace {

TEST(DetectorSetUp, FillsBothModelFoldersOfItsConfiguration)
{
    setenv("GPU_CACHE_DIR", "/var/cache/engines", 1);
    HostKit::Host host;
    LprVimora::LprDetector detector(&host.events, &host.logger, "/opt/plugins", &host.targets,
                                    LprVimora::DetectorKind::Parking);
    // Removed before the getters run, so the cache folder check passes only if the variable was
    // read while the detector was constructed.
    unsetenv("GPU_CACHE_DIR");

    const auto& config = detector.GetConfig();
    EXPECT_EQ(config.GetGpuCacheDir(), "/var/cache/engines");
    EXPECT_EQ(config.GetNetworksDir(), "/opt/plugins/VimoraSdk/VimoraNetworks");
    EXPECT_EQ(config.GetKind(), LprVimora::DetectorKind::Parking);
    EXPECT_EQ(detector.GetEngine(), nullptr) << "no engine before the first frame";
}

} // namespace
