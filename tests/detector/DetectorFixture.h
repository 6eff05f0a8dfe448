#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Detector/VimoraLpr.h"
#include "HostKit/Host.h"
#include "ScriptedSdk.h"

namespace DetectorTests {

using LprVimora::DetectorKind;
using LprVimora::LprDetector;
using ScriptedSdk::PlateTrack;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// A detector on the recording host and the scripted SDK, with helpers to feed frames.
class DetectorTest : public ::testing::Test {
protected:
    void SetUp() override { sdk.Reset(); }
    void TearDown() override
    {
        detector.reset();
        sdk.Reset();
    }

    LprDetector& Create(DetectorKind kind = DetectorKind::Live, const std::string& countries = "Russia")
    {
        detector = std::make_unique<LprDetector>(&host.events, &host.logger, "/opt/plugins", &host.targets, kind);
        if (!countries.empty()) {
            EXPECT_EQ(detector->SetValue("countries", countries.c_str()), 0);
        }
        return *detector;
    }

    // One CPU frame at this time; the buffer must come back released exactly once.
    int32_t Frame(uint64_t time, int32_t width = kWidth, int32_t height = kHeight)
    {
        HostKit::PlanarBuffer buffer(width, height, time);
        const int32_t result = detector->Receive(&buffer);
        EXPECT_EQ(buffer.releases.load(), 1) << "frame " << time;
        return result;
    }

    // Feeds frames from `time` on, one step apart, until the engine has recognised one;
    // answers the time of the next free frame. Nothing is scripted for these frames.
    uint64_t WarmUp(uint64_t time = 1000, uint64_t step = 200)
    {
        const int before = sdk.GetCounts().pushFrames;
        for (int attempt = 0; attempt < 1000000 && sdk.GetCounts().pushFrames == before; ++attempt) {
            EXPECT_EQ(Frame(time), 0);
            time += step;
            std::this_thread::yield();
        }
        EXPECT_GT(sdk.GetCounts().pushFrames, before) << "the engine never became ready";
        host.events.Clear();
        host.logger.Clear();
        return time;
    }

    std::vector<HostKit::RecordingEvent*> Plates() const { return host.events.Events("plateRecognized"); }
    static std::string JsonOf(const HostKit::RecordingEvent* event) { return event->args.Get<std::string>("Json"); }

    ScriptedSdk::Sdk& sdk = ScriptedSdk::Sdk::Instance();
    HostKit::Host host{0};
    std::unique_ptr<LprDetector> detector;
};

} // namespace DetectorTests
