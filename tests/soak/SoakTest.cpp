// Sixteen detectors of mixed kinds on eight threads: frames, property changes, helper
// replacements and destroy/recreate cycles race each other while the scripted SDK fails
// and slows engine builds. Runs in phases; between phases every worker waits at a
// barrier and the driver checks what the host recorded.
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Detector/VimoraLpr.h"
#include "HostKit/Host.h"
#include "ScriptedSdk.h"

namespace {

using LprVimora::DetectorKind;
using LprVimora::LprDetector;
using ScriptedSdk::Builder;
using ScriptedSdk::Outcome;
using ScriptedSdk::PlateTrack;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kDetectors = 16;
constexpr int kThreads = 8;
constexpr uint64_t kFrameStep = 40;
constexpr uint64_t kTrackCycle = 25; // frames per scripted plate: 15 shown, then finished
constexpr uint64_t kScriptHorizon = 400;

struct Settings {
    std::chrono::milliseconds total;
    std::chrono::milliseconds phase;
};

// CI: a few seconds. OVN_SOAK_SECONDS=1800 for the long local run.
Settings SoakSettings()
{
    if (const char* seconds = std::getenv("OVN_SOAK_SECONDS"); seconds != nullptr && std::atoi(seconds) > 0)
        return {std::chrono::seconds(std::atoi(seconds)), std::chrono::seconds(5)};
    return {std::chrono::milliseconds(4000), std::chrono::milliseconds(400)};
}

size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// One detector and the host objects it was created on. Calls take `life` shared;
// destroying and recreating takes it exclusive (the host never destroys a detector
// while another call on it runs).
struct Slot {
    std::shared_mutex life;
    HostKit::Host host{0};
    std::unique_ptr<LprDetector> detector;
    DetectorKind kind = DetectorKind::Live;
    std::atomic<uint64_t> time{0};
    int created = 0;

    void Create()
    {
        detector = std::make_unique<LprDetector>(&host.events, &host.logger, "/opt/plugins", &host.targets, kind);
        detector->SetValue("country_1", "Russia");
        ++created;
    }
};

struct Failures {
    std::atomic<int> badReleases{0};
    std::atomic<int> badResults{0};
    std::atomic<int> refusedSetters{0};
    std::atomic<long> frames{0};
    std::atomic<long> recognised{0};
};

class Soak {
public:
    explicit Soak(Settings settings) : settings(settings), phaseBarrier(kThreads + 1)
    {
        for (int i = 0; i < kDetectors; ++i) {
            slots[i].kind = static_cast<DetectorKind>(i % 3);
            slots[i].time = 1000 * kFrameStep + static_cast<uint64_t>(i) * kFrameStep;
            slots[i].Create();
        }
    }

    // Runs every phase; answers false when the watchdog ran out first.
    bool Run(std::chrono::milliseconds watchdog)
    {
        std::thread driver([this] { Drive(); });
        std::unique_lock lock(doneMutex);
        const bool finished = doneSignal.wait_for(lock, settings.total + watchdog, [this] { return done; });
        lock.unlock();
        if (!finished) {
            driver.detach(); // deadlocked: the process ends with the failure
            return false;
        }
        driver.join();
        return true;
    }

    void DestroyAll()
    {
        for (auto& slot : slots) {
            slot.detector.reset();
            CheckSettled(slot);
        }
    }

    Failures failures;
    std::vector<size_t> residentAfterPhase;
    std::vector<std::string> findings;

private:
    void Drive()
    {
        auto& sdk = ScriptedSdk::Sdk::Instance();
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([this, t] { Work(t); });
        const int phases = static_cast<int>(settings.total / settings.phase);
        for (int phase = 0; phase < phases; ++phase) {
            sdk.Reset();
            sdk.KeepFrameRecords(false); // nothing reads them; a phase pushes a great many frames
            Script(phase);
            phaseEnd = Clock::now() + settings.phase;
            last = phase + 1 == phases;
            phaseBarrier.arrive_and_wait(); // workers start the phase
            phaseBarrier.arrive_and_wait(); // workers finished it
            // The recording host keeps every event; check and forget them while the
            // workers wait, so resident memory speaks of the plug-in alone.
            for (auto& slot : slots) {
                std::unique_lock lock(slot.life);
                CheckSettled(slot);
            }
            // Free pages the allocator keeps for later go back first: what stays resident
            // is what the plug-in holds, not how the allocator's arenas happen to be cut.
            ::malloc_trim(0);
            residentAfterPhase.push_back(ResidentBytes());
            if (std::getenv("OVN_SOAK_TRACE") != nullptr) {
                const struct mallinfo2 heap = mallinfo2();
                std::printf("phase %d: resident %zu kB, heap in use %zu kB, mapped %zu kB, arena %zu kB\n", phase,
                            residentAfterPhase.back() / 1024, heap.uordblks / 1024, heap.hblkhd / 1024,
                            heap.arena / 1024);
                std::fflush(stdout);
            }
        }
        for (auto& worker : workers)
            worker.join();
        {
            std::lock_guard lock(doneMutex);
            done = true;
        }
        doneSignal.notify_all();
    }

    // Plates for the next frames of every detector; engine builds that fail or take long.
    void Script(int phase)
    {
        auto& sdk = ScriptedSdk::Sdk::Instance();
        for (auto& slot : slots) {
            const uint64_t first = slot.time.load() / kFrameStep;
            for (uint64_t n = first; n < first + kScriptHorizon; ++n) {
                const uint64_t label = n * kFrameStep;
                const int32_t id = static_cast<int32_t>(n / kTrackCycle);
                const uint64_t step = n % kTrackCycle;
                if (step < 15)
                    sdk.PlatesAt(label).live = {PlateTrack(id, "A123BC", 0.9f, {label}).Live()};
                else if (step == 15)
                    sdk.PlatesAt(label).finished = {
                        PlateTrack(id, "A123BC", 0.9f, {label - 2 * kFrameStep, label - kFrameStep, label}).Finished()};
            }
        }
        sdk.Next(Builder::PlateEngine, Outcome::Throw("injected build failure"));
        sdk.Next(Builder::PlateDetector, Outcome::Null());
        if (phase % 2 == 1) {
            sdk.Next(Builder::VehicleEngine, Outcome::ThrowUnknown());
            sdk.Next(Builder::RecognizerEngine, Outcome::Throw("injected recognizer failure"));
        }
        // A slow build: the build thread yields for a while before the outcome.
        sdk.OnEngineBuild([](const ScriptedSdk::EngineBuildCall&) {
            for (int i = 0; i < 20; ++i)
                std::this_thread::yield();
        });
    }

    void Work(int thread)
    {
        std::mt19937 random(static_cast<uint32_t>(thread) * 7919u + 1u);
        Slot* own[2] = {&slots[2 * thread], &slots[2 * thread + 1]};
        for (;;) {
            phaseBarrier.arrive_and_wait();
            int turn = 0;
            while (Clock::now() < phaseEnd) {
                const uint32_t roll = random() % 100;
                if (roll < 80)
                    Frame(*own[turn++ % 2], random);
                else if (roll < 94)
                    SetSomething(slots[random() % kDetectors], random);
                else if (roll < 98)
                    ReplaceTargetsHelper(slots[random() % kDetectors], random);
                else
                    Recreate(slots[random() % kDetectors]);
            }
            const bool finished = last;
            phaseBarrier.arrive_and_wait();
            if (finished)
                return;
        }
    }

    void Frame(Slot& slot, std::mt19937& random)
    {
        std::shared_lock lock(slot.life);
        const uint64_t time = slot.time.fetch_add(kFrameStep);
        int32_t result = 0;
        int releases = 0;
        if (random() % 8 == 0) {
            HostKit::CompositeBuffer buffer(320, 240, time);
            result = slot.detector->Receive(&buffer);
            releases = buffer.releases.load() - buffer.addRefs.load();
        } else {
            HostKit::PlanarBuffer buffer(320, 240, time);
            result = slot.detector->Receive(&buffer);
            releases = buffer.releases.load() - buffer.addRefs.load();
        }
        ++failures.frames;
        if (releases != 1)
            ++failures.badReleases;
        if (result != 0 && result != 4)
            ++failures.badResults;
    }

    void SetSomething(Slot& slot, std::mt19937& random)
    {
        static const char* const countries[] = {"Russia", "Belarus", "Kazakhstan", ""};
        static const char* const modes[] = {"CPU", "GPU0", "CPU", "GPU1"};
        std::shared_lock lock(slot.life);
        LprDetector& detector = *slot.detector;
        int32_t result = 0;
        switch (random() % 8) {
        case 0:
            result = detector.SetValue("country_2", countries[random() % 4]);
            break;
        case 1:
            result = detector.SetValue("mode", modes[random() % 4]);
            break;
        case 2:
            result = detector.SetValue("enableVehicleRecognition", random() % 2 == 0);
            break;
        case 3:
            result = detector.SetValue("enableUnrecognizedPlates", random() % 2 == 0);
            break;
        case 4:
            result = detector.SetValue("DetectionsHistoryLength", static_cast<int32_t>(random() % 3));
            break;
        case 5:
            result = detector.SetValue("GdprPolicy", random() % 2 == 0 ? "2-" : "");
            break;
        case 6:
            result = detector.SetValue("minPlateAR", static_cast<int32_t>(random() % 5));
            break;
        default: {
            HostKit::VisualPolyline area("area", {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}}, random() % 4 != 0);
            HostKit::PolylineEnumerator elements({&area});
            result = detector.SetVisualElement("cropPolyline", &elements);
            break;
        }
        }
        if (result != 0)
            ++failures.refusedSetters;
    }

    void ReplaceTargetsHelper(Slot& slot, std::mt19937& random)
    {
        std::shared_lock lock(slot.life);
        if (slot.detector->SetValue("TargetLifeEvent", random() % 2 == 0) != 0)
            ++failures.refusedSetters;
    }

    void Recreate(Slot& slot)
    {
        std::unique_lock lock(slot.life);
        slot.detector.reset();
        CheckSettled(slot);
        slot.Create();
    }

    // After a detector is gone: every event it raised committed or cancelled once, every
    // target list released once. Then the record is forgotten so it does not grow with the run.
    void CheckSettled(Slot& slot)
    {
        std::lock_guard lock(findingsMutex);
        for (const auto* event : slot.host.events.Events()) {
            if (event->name == "plateRecognized")
                ++failures.recognised;
            if (event->commits + event->cancels != 1)
                findings.push_back("event " + event->name + " settled " +
                                   std::to_string(event->commits + event->cancels) + " times");
        }
        if (!slot.host.targets.AllReleasedOnce())
            findings.push_back("a target enumerator was not released exactly once");
        slot.host.events.Clear();
        slot.host.logger.Clear();
        slot.host.targets.Clear();
        slot.host.sink.Clear();
    }

    Settings settings;
    Slot slots[kDetectors];
    std::barrier<> phaseBarrier;
    Clock::time_point phaseEnd;
    bool last = false;
    std::mutex findingsMutex;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
};

TEST(Soak, SixteenDetectorsOnEightThreadsHoldTogether)
{
    ScriptedSdk::Sdk::Instance().Reset();
    const Settings settings = SoakSettings();
    auto soak = std::make_unique<Soak>(settings);
    if (!soak->Run(std::chrono::minutes(3))) {
        ADD_FAILURE() << "the soak did not finish: a call deadlocked or starved";
        std::fflush(stdout);
        std::_Exit(1); // the stuck threads cannot be joined
    }
    soak->DestroyAll();

    const auto& resident = soak->residentAfterPhase;
    std::printf("soak: %ld frames, %ld plates reported, resident %zu kB after the first phase, %zu kB at the end\n",
                soak->failures.frames.load(), soak->failures.recognised.load(),
                resident.empty() ? 0 : resident.front() / 1024, resident.empty() ? 0 : resident.back() / 1024);
    EXPECT_EQ(soak->failures.badReleases.load(), 0) << "buffers not released exactly once";
    EXPECT_EQ(soak->failures.badResults.load(), 0) << "Receive answered something other than 0 or 4";
    EXPECT_EQ(soak->failures.refusedSetters.load(), 0);
    EXPECT_TRUE(soak->findings.empty()) << soak->findings.front();
    EXPECT_GT(soak->failures.frames.load(), 100);
    EXPECT_GT(soak->failures.recognised.load(), 0) << "no plate was ever reported: the soak exercised nothing";

    // Resident memory after warm-up (the first quarter of the phases) stays flat. A few
    // seconds on a shared machine are still warm-up for the allocator's thread arenas, so
    // only a run of five minutes or more judges it.
    if (!kSanitized && settings.total >= std::chrono::minutes(5) && resident.size() >= 4) {
        const size_t warm = resident[resident.size() / 4];
        const size_t allowed = warm + std::max<size_t>(24u << 20, warm / 8);
        for (size_t i = resident.size() / 4; i < resident.size(); ++i)
            EXPECT_LE(resident[i], allowed) << "resident memory grew after warm-up, phase " << i;
    }
    soak.reset();
    ScriptedSdk::Sdk::Instance().Reset();
}

} // namespace
