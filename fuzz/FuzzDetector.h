#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Detector/VimoraLpr.h"
#include "FuzzInput.h"
#include "HostKit/Host.h"
#include "ScriptedSdk.h"

namespace Fuzz {

// One detector on the recording host and the scripted SDK, kept for the whole run so
// the fuzzer explores its state rather than its start-up.
struct FuzzDetector {
    explicit FuzzDetector(LprVimora::DetectorKind kind = LprVimora::DetectorKind::Live, bool vehicleRecognition = false)
    {
        ScriptedSdk::Sdk::Instance().Reset();
        detector =
            std::make_unique<LprVimora::LprDetector>(&host.events, &host.logger, "/opt/plugins", &host.targets, kind);
        detector->SetValue("countries", "Russia");
        detector->SetValue("enableVehicleRecognition", vehicleRecognition);
        WarmUp();
    }

    // Feeds plain frames until the engine recognises one, so later inputs reach the SDK.
    void WarmUp()
    {
        auto& sdk = ScriptedSdk::Sdk::Instance();
        const int before = sdk.GetCounts().pushFrames;
        for (int attempt = 0; attempt < 1000000 && sdk.GetCounts().pushFrames == before; ++attempt) {
            Frame(640, 480);
            std::this_thread::yield();
        }
        if (sdk.GetCounts().pushFrames == before) {
            std::fprintf(stderr, "the engine never became ready\n");
            std::abort();
        }
        Forget();
    }

    // One ordinary frame; aborts unless the buffer came back released exactly once.
    int32_t Frame(int32_t width, int32_t height)
    {
        HostKit::PlanarBuffer buffer(width, height, NextTime());
        const int32_t result = detector->Receive(&buffer);
        if (buffer.releases.load() != 1 || buffer.addRefs.load() != 0) {
            std::fprintf(stderr, "buffer released %d times\n", buffer.releases.load());
            std::abort();
        }
        return result;
    }

    uint64_t NextTime() { return time += 1000; }

    // Drops what the recording host and the scripted SDK collected, so long runs stay small.
    void Forget()
    {
        host.events.Clear();
        host.logger.Clear();
        host.targets.Clear(); // between inputs the detector holds no target list
        host.sink.Clear();
        ScriptedSdk::Sdk::Instance().ForgetRecords();
    }

    FuzzDetector(const FuzzDetector&) = delete;
    FuzzDetector& operator=(const FuzzDetector&) = delete;

    HostKit::Host host{0};
    std::unique_ptr<LprVimora::LprDetector> detector;
    uint64_t time = 1000;
};

} // namespace Fuzz
