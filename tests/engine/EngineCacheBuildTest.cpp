/*
 * Builds whole engines on a temporary cache root and checks how the build uses the cache: which
 * folder each engine gets, when a folder is verified before the build, and when its files are
 * recorded after it. Only GPU builds of the plate and recognizer engines verify and record; CPU
 * builds and the vehicle detection engine merely receive the folder. The SDK hook runs during a
 * build, so it sees the folder as verification left it and before the list is written.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "Engines/EngineCache.h"

namespace EngineTests {
namespace {

namespace fs = boost::filesystem;
using LprVimora::EngineCache;
using LprVimora::VimoraEngine;

// Engine builds against a real cache root: the scripted SDK writes an engine file into
// the cache folder it is given, as the real one does on a GPU.
class EngineCacheBuildTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        sdk.OnEngineBuild([](const ScriptedSdk::EngineBuildCall& call) {
            // A build whose folder is missing writes nothing instead of failing here. The engine
            // id in the name lets a test tell which build made the file.
            if (!call.cacheDir.empty() && fs::is_directory(call.cacheDir))
                WriteFile(fs::path(call.cacheDir) / ("engine-" + std::to_string(call.engineId) + ".plan"), "plan");
        });
    }

    fs::path KindDir(const std::string& kind) const { return root.Path() / "VM" / "2025.05.21" / kind; }
    fs::path VerificationFile(const std::string& kind) const
    {
        return KindDir(kind) / EngineCache::VerificationFileName;
    }

    // Declared before the guard, which takes its path from it; members are destroyed in reverse,
    // so the folder outlives the guard.
    TempDir root;
    CacheRootGuard cacheRoot{root.Path().string()};
};

TEST_F(EngineCacheBuildTest, GpuBuildsUseTheKindFoldersAndRecordTheirFiles)
{
    auto config = MakeConfig(DetectorKind::Live, kGpu);
    // Recognition adds a second engine, so one configuration fills both the lpr and the vehicle
    // folder.
    config->SetEnableVehicleRecognition(true);
    VimoraEngine engine(&logger, config, kFrame);
    ASSERT_TRUE(PollReady(engine));

    const auto plate = sdk.EngineBuilds(Builder::PlateEngine).at(0);
    EXPECT_EQ(plate.cacheDir, KindDir("lpr").string());
    EXPECT_FALSE(plate.cacheDirEmpty);
    EXPECT_EQ(sdk.EngineBuilds(Builder::RecognizerEngine).at(0).cacheDir, KindDir("vehicle").string());

    // The list is compared whole: one line of name, tab, digest and newline, with no entry for the
    // list itself.
    const std::string lprList = ReadFile(VerificationFile("lpr"));
    EXPECT_EQ(lprList,
              "engine-" + std::to_string(plate.engineId) + ".plan\t" +
                  EngineCache::FileSha1(KindDir("lpr") / ("engine-" + std::to_string(plate.engineId) + ".plan")) +
                  "\n");
    EXPECT_TRUE(fs::exists(VerificationFile("vehicle")));
}

TEST_F(EngineCacheBuildTest, VehicleDetectionEngineNeitherVerifiesNorRecords)
{
    fs::create_directories(KindDir("vehicle"));
    WriteFile(KindDir("vehicle") / "stale.plan", "old");
    // This digest does not match the file, so a verification would delete the folder and a
    // recording would replace the list. Both are found unchanged at the end.
    WriteFile(VerificationFile("vehicle"), "stale.plan\t0000000000000000000000000000000000000000\n");
    auto config = MakeConfig(DetectorKind::Live, kGpu);
    config->SetEnableUnrecognizedPlates(true);
    VimoraEngine engine(&logger, config, kFrame);
    ASSERT_TRUE(PollReady(engine));
    EXPECT_EQ(sdk.EngineBuilds(Builder::VehicleEngine).at(0).cacheDir, KindDir("vehicle").string());
    EXPECT_TRUE(fs::exists(KindDir("vehicle") / "stale.plan"));
    EXPECT_EQ(ReadFile(VerificationFile("vehicle")), "stale.plan\t0000000000000000000000000000000000000000\n");
}

TEST_F(EngineCacheBuildTest, DisagreeingCacheIsDeletedBeforeAGpuBuildOnly)
{
    for (int32_t device : {kCpu, kGpu}) {
        SCOPED_TRACE(device);
        sdk.Reset();
        // A kind that verified once is not read again in the same process, so the flags are
        // cleared before each device.
        EngineCache::ForgetVerifications();
        fs::create_directories(KindDir("lpr"));
        WriteFile(KindDir("lpr") / "old.plan", "changed");
        WriteFile(VerificationFile("lpr"), "old.plan\t0000000000000000000000000000000000000000\n");
        std::atomic<bool> oldPlanSeen{false};
        // Looks at the folder at the moment of the build, which is the only way to tell that the
        // deletion came before it. The flag is atomic because a build may run on another thread.
        sdk.OnEngineBuild([&](const ScriptedSdk::EngineBuildCall& call) {
            oldPlanSeen = fs::exists(fs::path(call.cacheDir) / "old.plan");
        });
        {
            // The engine lives in its own block, so it is gone before the results are checked and
            // the folder is removed. The device in the cache key keeps the two rounds apart.
            VimoraEngine engine(
                &logger, MakeConfig(DetectorKind::Live, device, {"Russia"}, UniqueCacheKey() + std::to_string(device)));
            // One build: it succeeds, or fails because verification took its folder away.
            ASSERT_TRUE(PollUntil([&] { return engine.Init() || logger.Contains("has failed"); }));
        }
        EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
        // Only the GPU build verifies, so only there is the old file gone before the SDK looks.
        EXPECT_EQ(oldPlanSeen, device == kCpu);
        // CPU builds are handed the folder too but never record it.
        EXPECT_EQ(fs::exists(VerificationFile("lpr")), device == kCpu);
        fs::remove_all(root.Path() / "VM");
    }
}

TEST_F(EngineCacheBuildTest, UnwritableVerificationFileFailsTheBuildWhichIsRetried)
{
    // The first build loses its cache folder, as when verification deleted it and the SDK
    // did not recreate it.
    sdk.OnEngineBuild([first = std::make_shared<std::atomic<bool>>(true)](const ScriptedSdk::EngineBuildCall& call) {
        // exchange returns true just once, so the first plate build loses its folder and the retry
        // keeps it. The flag sits behind a shared pointer because an atomic cannot be copied with
        // the hook.
        if (call.builder == Builder::PlateEngine && first->exchange(false))
            fs::remove_all(call.cacheDir);
    });
    VimoraEngine engine(&logger, MakeConfig(DetectorKind::Live, kGpu), kFrame);
    ASSERT_TRUE(PollReady(engine));
    const auto failures = logger.Find("has failed");
    ASSERT_EQ(failures.size(), 1u);
    // The line break before "Retrying" belongs to the exception's text, which ends in a newline.
    EXPECT_EQ(
        failures[0].text,
        "Lpr inference engine initialization attempt has failed: Failed to create verification file.\n Retrying.");
    EXPECT_EQ(failures[0].level, 3);
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 2);
    EXPECT_TRUE(fs::exists(VerificationFile("lpr")));
    // The retry was given the same path although the folder had been deleted, so the folder is
    // looked up, and made again, for each build.
    EXPECT_EQ(sdk.EngineBuilds(Builder::PlateEngine).at(1).cacheDir, KindDir("lpr").string());
}

} // namespace
} // namespace EngineTests
