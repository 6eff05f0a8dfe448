/*
 * Checks when detectors share an inference engine, what happens to a build that is joined, fails
 * or is abandoned, and how builds and frame processing exclude each other. Many tests close a
 * builder's gate so that a build stops inside the SDK, arrange a second detector or a destructor
 * around it, and then open the gate, which makes the overlap certain instead of a matter of
 * timing. GPU detectors with equal pool keys get one build between them, while CPU detectors each
 * get their own, one after the other. Sharing is read from builder call counts and from the engine
 * ids that plate detectors were built on.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "Engines/EnginePool.h"

namespace EngineTests {
namespace {

using LprVimora::BuildLock;
using LprVimora::ComposePoolKey;
using LprVimora::EnginePool;
using LprVimora::InferenceEngineWrapper;
using LprVimora::VimoraEngine;

using PlatePool = EnginePool<InferenceEngineWrapper>;

class EnginePoolTest : public EngineTest {
protected:
    // Takes the position of a plate detector in build order and gives the id of the engine under
    // it. Equal ids for two positions mean a shared engine; at() throws if fewer detectors were
    // built.
    int PlateEngineOf(int detectorBuild) const
    {
        return sdk.ComponentBuilds(Builder::PlateDetector).at(detectorBuild).engineId;
    }
};

TEST(PoolKey, NamesDeviceOptionCountriesAndCacheFolder)
{
    auto config = std::make_shared<DetectorConfig>(DetectorKind::Live);
    config->SetMode(kGpu, 0);
    config->SetCountries({"Russia", "Belarus"});
    config->SetGpuCacheDir("/c");
    // Device name and index, engine option, countries and cache folder, joined by dashes. The
    // countries come out sorted, so the order in which the host lists them does not split the
    // pool.
    EXPECT_EQ(ComposePoolKey(*config), "NvidiaGPU0-0-Belarus-Russia-/c");

    config->SetMode(2, 3);
    config->SetEngineOption(12);
    config->SetCountries({"", "UAE"});
    config->SetGpuCacheDir("");
    // Empty parts keep their place: the empty country leaves two dashes before UAE, and the empty
    // folder leaves a dash at the end.
    EXPECT_EQ(ComposePoolKey(*config), "IntelGPU3-12--UAE-");

    // Settings outside the key never split the pool.
    auto other = std::make_shared<DetectorConfig>(DetectorKind::Archive);
    other->SetMode(2, 3);
    other->SetEngineOption(12);
    other->SetCountries({"", "UAE"});
    other->SetNetworksDir("/elsewhere");
    other->SetBrandModelNeuralType("HighAccuracy");
    other->SetEnableVehicleRecognition(true);
    EXPECT_EQ(ComposePoolKey(*other), ComposePoolKey(*config));
}

TEST_F(EnginePoolTest, GpuDetectorsWithEqualSettingsShareOneBuild)
{
    auto first = MakeConfig(DetectorKind::Live, kGpu);
    auto second = MakeConfig(DetectorKind::Archive, kGpu);
    // The networks folder is not part of the key, so the second detector takes the engine built
    // for the first one despite asking for another folder.
    second->SetNetworksDir("/other/networks");
    VimoraEngine a(&logger, first);
    VimoraEngine b(&logger, second);
    ASSERT_TRUE(PollReady(a));
    ASSERT_TRUE(PollReady(b));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    EXPECT_EQ(PlateEngineOf(0), PlateEngineOf(1));
    EXPECT_EQ(sdk.GetCounts().enginesAlive, 1);
}

TEST_F(EnginePoolTest, GpuDetectorsAskingForAnotherRecognizerAccuracyShareOnlyThePlateEngine)
{
    auto first = MakeConfig(DetectorKind::Live, kGpu);
    auto second = MakeConfig(DetectorKind::Live, kGpu);
    for (auto* config : {&first, &second})
        (*config)->SetEnableVehicleRecognition(true);
    // The accuracy is missing from ComposePoolKey(), so the recognizer engines must be told apart
    // by something more; otherwise the second detector would get a network of the wrong accuracy.
    second->SetBrandModelNeuralType("HighAccuracyMediumPerfomance");
    VimoraEngine a(&logger, first);
    VimoraEngine b(&logger, second);
    ASSERT_TRUE(PollReady(a));
    ASSERT_TRUE(PollReady(b));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    EXPECT_EQ(sdk.Calls(Builder::RecognizerEngine), 2);
}

TEST_F(EnginePoolTest, BlockedBuildIsJoinedBySecondDetectorAndBothGetItsEngine)
{
    sdk.CloseGate(Builder::PlateEngine);
    auto config = MakeConfig(DetectorKind::Live, kGpu);
    VimoraEngine a(&logger, config);
    EXPECT_FALSE(a.Init());
    // Ensures that the first build is already inside the SDK when the second detector asks, so it
    // joins a running build.
    sdk.WaitUntilWaiting(Builder::PlateEngine);
    VimoraEngine b(&logger, MakeConfig(DetectorKind::Parking, kGpu));
    EXPECT_FALSE(b.Init());
    // Asking again during the build must neither block nor start another one.
    EXPECT_FALSE(a.Init());
    sdk.OpenGate(Builder::PlateEngine);
    ASSERT_TRUE(PollReady(a));
    ASSERT_TRUE(PollReady(b));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    EXPECT_EQ(PlateEngineOf(0), PlateEngineOf(1));
}

TEST_F(EnginePoolTest, CpuDetectorsNeverShareAndBuildOneAtATime)
{
    sdk.CloseGate(Builder::PlateEngine);
    auto config = MakeConfig(DetectorKind::Live, kCpu);
    VimoraEngine a(&logger, config);
    // Even the same config object does not make two CPU detectors share.
    VimoraEngine b(&logger, config);
    EXPECT_FALSE(a.Init());
    EXPECT_FALSE(b.Init());
    sdk.WaitUntilWaiting(Builder::PlateEngine);
    // CPU builds never enter the shared table, not even while they are under way.
    EXPECT_EQ(PlatePool::Instance().SharedCount(), 0u);
    sdk.OpenGate(Builder::PlateEngine);
    ASSERT_TRUE(PollReady(a));
    ASSERT_TRUE(PollReady(b));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 2);
    EXPECT_NE(PlateEngineOf(0), PlateEngineOf(1));
    // Both builds were requested before the gate opened, so they could have overlapped if nothing
    // put them in sequence.
    EXPECT_EQ(sdk.GetCounts().maxConcurrentEngineBuilds, 1);
}

TEST_F(EnginePoolTest, ChangedCountriesGiveANewEngineAndTheOldOneGoesWithItsLastUser)
{
    auto config = MakeConfig(DetectorKind::Live, kGpu, {"Russia"});
    // Held by pointer so that the test can choose the moment when the last user of the old engine
    // goes.
    auto old = std::make_unique<VimoraEngine>(&logger, config);
    ASSERT_TRUE(PollReady(*old));
    const int oldEngine = PlateEngineOf(0);

    config->SetCountries({"Russia", "Belarus"});
    auto renewed = std::make_unique<VimoraEngine>(&logger, config);
    ASSERT_TRUE(PollReady(*renewed));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 2);
    EXPECT_NE(PlateEngineOf(1), oldEngine);
    // The old detector is not asked again after the change, so it keeps its engine alive beside
    // the new one.
    EXPECT_EQ(sdk.GetCounts().enginesAlive, 2);

    // The pool itself does not keep an engine alive: two become one as soon as the old detector is
    // gone.
    old.reset();
    EXPECT_EQ(sdk.GetCounts().enginesAlive, 1);
    // The old key's entry has expired: asking for it again builds anew.
    config->SetCountries({"Russia"});
    VimoraEngine again(&logger, config);
    ASSERT_TRUE(PollReady(again));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 3);
}

TEST_F(EnginePoolTest, FailedSharedBuildIsRebuiltOnlyAfterEveryHolderLetGo)
{
    // The gate keeps the failure back until both detectors hold the same handle.
    sdk.CloseGate(Builder::PlateEngine);
    sdk.Next(Builder::PlateEngine, Outcome::Throw("device lost"));
    VimoraEngine a(&logger, MakeConfig(DetectorKind::Live, kGpu));
    VimoraEngine b(&logger, MakeConfig(DetectorKind::Live, kGpu));
    EXPECT_FALSE(a.Init());
    EXPECT_FALSE(b.Init()); // b now holds the same handle
    sdk.WaitUntilWaiting(Builder::PlateEngine);
    sdk.OpenGate(Builder::PlateEngine);

    // a takes the failure and lets go; while b still holds the failed handle, a asks again
    // (after waiting its turn) and gets that handle back.
    ASSERT_TRUE(PollUntil([&] { return a.Init() || logger.Contains("device lost"); }));
    EXPECT_EQ(logger.Count("Lpr inference engine initialization attempt has failed: device lost Retrying."), 1u);
    // The second failure line comes from reading the old result again, as the call count of 1
    // confirms.
    ASSERT_TRUE(PollUntil([&] { return !a.Init() && logger.Count("initialization attempt has failed") == 2u; }));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    // b lets go too; only now a new build starts.
    EXPECT_FALSE(b.Init());
    // Two lines from a and one from b, all for a single failed build.
    EXPECT_EQ(logger.Count("initialization attempt has failed"), 3u);
    ASSERT_TRUE(PollReady(a));
    ASSERT_TRUE(PollReady(b));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 2);
    EXPECT_EQ(PlateEngineOf(0), PlateEngineOf(1));
}

TEST_F(EnginePoolTest, DestroyingAnEngineWhileItsBuildRunsWaitsAndLeaksNothing)
{
    const auto before = sdk.GetCounts();
    sdk.CloseGate(Builder::PlateEngine);
    std::atomic<bool> destroyed{false};
    // Starts as true so that the test also fails if the build callback never runs.
    std::atomic<bool> destroyedBeforeBuildEnded{true};
    sdk.OnEngineBuild([&](const ScriptedSdk::EngineBuildCall&) { destroyedBeforeBuildEnded = destroyed.load(); });
    auto engine = std::make_unique<VimoraEngine>(&logger, MakeConfig(DetectorKind::Live, kGpu));
    EXPECT_FALSE(engine->Init());
    // The gate has to be opened from another thread, because reset() below blocks until the build
    // ends. Opening it afterwards on this thread would deadlock.
    std::thread opener([&] {
        sdk.WaitUntilWaiting(Builder::PlateEngine);
        sdk.OpenGate(Builder::PlateEngine);
    });
    engine.reset();
    destroyed = true;
    opener.join();
    EXPECT_FALSE(destroyedBeforeBuildEnded);
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    EXPECT_EQ(sdk.GetCounts().enginesAlive, before.enginesAlive);
}

TEST_F(EnginePoolTest, BuildWaitsForFrameProcessingAndThenHoldsOffNewFrames)
{
    // Stands for a frame being processed, which holds the lock shared.
    boost::shared_lock<boost::shared_mutex> frame(BuildLock());
    VimoraEngine engine(&logger, MakeConfig(DetectorKind::Live, kGpu), kFrame);
    EXPECT_FALSE(engine.Init());
    // Once the build waits for the lock, a new frame cannot take it shared any more.
    ASSERT_TRUE(PollUntil([] {
        if (!BuildLock().try_lock_shared())
            return true;
        // A successful try has to be undone at once, or the build would wait for this extra reader
        // forever.
        BuildLock().unlock_shared();
        return false;
    }));
    // The build takes the lock before it calls the SDK, so nothing has been built while the frame
    // is still held.
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 0);
    frame.unlock();
    ASSERT_TRUE(PollReady(engine));
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
}

TEST_F(EnginePoolTest, BuildsCopyTheSettingsTheyNeedBeforeTheyStart)
{
    sdk.CloseGate(Builder::PlateEngine);
    auto config = MakeConfig(DetectorKind::Live, kCpu, {"Russia"});
    VimoraEngine engine(&logger, config, kFrame);
    EXPECT_FALSE(engine.Init());
    // Property writes while the build runs, as the host may make them.
    for (int i = 0; i < 50; ++i) {
        config->SetCountries({"Germany", std::to_string(i)});
        config->SetNetworksDir("/networks/" + std::to_string(i));
        config->SetEngineOption(i);
    }
    // The writes above may all be done before the build reaches the SDK, so the original values
    // can only arrive if Init() copied them when it started the build.
    sdk.WaitUntilWaiting(Builder::PlateEngine);
    sdk.OpenGate(Builder::PlateEngine);
    ASSERT_TRUE(PollReady(engine));
    const auto build = sdk.EngineBuilds(Builder::PlateEngine).at(0);
    EXPECT_EQ(build.countries, std::vector<VimoraNumbers::PlateCountry>{VimoraNumbers::PlateCountry::Russia});
    EXPECT_EQ(build.networksDir, "/module/VimoraSdk/VimoraNetworks");
    EXPECT_EQ(build.option, 0);
}

TEST_F(EnginePoolTest, ManyThreadsAskingForOneKeyShareOneBuild)
{
    constexpr int kThreads = 6;
    const std::string key = UniqueCacheKey();
    std::vector<std::unique_ptr<VimoraEngine>> engines;
    for (int i = 0; i < kThreads; ++i)
        engines.push_back(
            std::make_unique<VimoraEngine>(&logger, MakeConfig(DetectorKind::Live, kGpu, {"Russia"}, key)));
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (auto& engine : engines) {
        // The raw pointer is captured by value, since the loop variable refers to another engine
        // in the next round.
        threads.emplace_back([&, raw = engine.get()] {
            ++started;
            // Holds every thread back until all six have started, so that their first Init() calls
            // fall close together.
            while (started.load() < kThreads)
                std::this_thread::yield();
            PollReady(*raw);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    // The inference engine is shared, but each of the six detectors still builds a plate detector
    // of its own on it.
    EXPECT_EQ(sdk.Calls(Builder::PlateDetector), kThreads);
    EXPECT_EQ(PlatePool::Instance().SharedCount(), 1u);
}

TEST(BuildLockTest, WaitingWriterBlocksNewReaders)
{
    auto& lock = BuildLock();
    lock.lock_shared();
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        lock.lock();
        writerDone = true;
        lock.unlock();
    });
    // Until the writer has started waiting, a second shared lock still succeeds and is given back.
    // The first refusal shows that the writer is queued, although this thread's first shared lock
    // still keeps it out.
    ASSERT_TRUE(PollUntil([&] {
        if (!lock.try_lock_shared())
            return true;
        lock.unlock_shared();
        return false;
    }));
    EXPECT_FALSE(writerDone);
    lock.unlock_shared();
    writer.join();
    EXPECT_TRUE(writerDone);
    // Once the writer has finished, readers get in again. The lock is released afterwards because
    // other code in the process uses the same one.
    EXPECT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();
}

} // namespace
} // namespace EngineTests
