/*
 * Gives the framework tests a detector stub, a recording host and a factory wired to both, so that
 * a test raises events through the factory and then reads what the host recorded.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "EventRaising.h"
#include "HostKit/Host.h"

namespace FrameworkTest {

// Stands for the detector that sends the events.
struct StubDetector final : OVN8::Analytics::IDetector {
    using OVN8::Analytics::IDetector::QueryContract;
    // Overriding one overload hides the inherited ones, so the using declaration above brings them
    // back.
    const void* QueryContract(const char*) const override { return nullptr; }
    // Nothing to free: the stub is a plain member or local of the test.
    void Destroy() override {}
};

inline constexpr const char* kEventRaisingFile = "OvnFramework/src/EventRaising";

// A recording host and a factory of group "LprDetector" on it.
class HostFixture : public ::testing::Test {
protected:
    // The factory gets the addresses of fixture members, so it must not be used after the fixture
    // is gone.
    OVN8::Framework::CDetectorEventFactory MakeFactory(const std::string& group = "LprDetector")
    {
        return OVN8::Framework::CDetectorEventFactory(&detector, &host.events, &host.logger, group);
    }

    template <class T> static const T& Property(const HostKit::RecordingEvent* event, const std::string& name)
    {
        return event->args.Get<T>(name);
    }
    static std::string Text(const HostKit::RecordingEvent* event, const std::string& name)
    {
        return event->args.Get<std::string>(name);
    }

    StubDetector detector;
    HostKit::Host host;
};

} // namespace FrameworkTest
