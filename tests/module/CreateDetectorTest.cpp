/*
 * Loads the plug-in as a host would and checks how its module creates detectors, and how a fresh
 * detector answers contract queries, advisors and a missing buffer. SetUp initialises the library
 * with the host's services, fetches the module and clears the log, so tests see only lines from
 * their own calls. DetectorOwner locals are destroyed when a test body ends, before TearDown
 * finalises the module.
 */
#include <string>

#include <gtest/gtest.h>

#include "HostKit/Host.h"

namespace {

using HostKit::DetectorOwner;

class CreateDetector : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded()) << plugin.Error();
        ASSERT_EQ(plugin.initializeModule(&host.services, "/opt/plugins"), 0);
        module = plugin.getModule();
        host.logger.Clear();
    }
    void TearDown() override { plugin.finalizeModule(); }

    // Declared before host so that it is destroyed after it: the library stays loaded while the
    // host objects go away.
    HostKit::LoadedPlugin plugin;
    HostKit::Host host;
    OVN8::Analytics::IModule* module = nullptr;
};

TEST_F(CreateDetector, AcceptsTheThreeKinds)
{
    for (const char* id : {"LprDetector_Vimora", "LprDetector_VimoraParking", "LprDetector_VimoraArchive"}) {
        DetectorOwner detector(module->CreateDetector(id, &host.events));
        EXPECT_TRUE(detector) << id;
    }
    EXPECT_TRUE(host.logger.Find("not supported").empty());
}

TEST_F(CreateDetector, DetectorsOutliveTheModule)
{
    DetectorOwner detector(module->CreateDetector("LprDetector_Vimora", &host.events));
    ASSERT_TRUE(detector);
    // TearDown finalises again, so the entry point must accept a second call. The detector is also
    // destroyed after this point and must not depend on the module.
    plugin.finalizeModule();
    EXPECT_NE(detector.As<OVN8::Analytics::IMediaReceiver>(), nullptr);
}

TEST_F(CreateDetector, RejectsUnknownKindsByExactText)
{
    // These are near misses by case, a trailing space or an extra character, plus the empty
    // string, so folding case, trimming or matching a prefix would let one through.
    for (const std::string id :
         {"lprdetector_vimora", "LprDetector_Vimora ", "LPRDETECTOR_VIMORAARCHIVE", "", "LprDetector_VimoraParking2"}) {
        host.logger.Clear();
        EXPECT_EQ(module->CreateDetector(id.c_str(), &host.events), nullptr) << id;
        const auto lines = host.logger.Lines();
        // Fatal on failure, because the checks below index lines[0].
        ASSERT_EQ(lines.size(), 1u) << id;
        EXPECT_EQ(lines[0].level, 3);
        EXPECT_EQ(lines[0].text, "Detector '" + id + "' is not supported");
        EXPECT_EQ(lines[0].file, "Detectors/VimoraLpr/src/Module");
        EXPECT_EQ(lines[0].function, "CreateDetector");
    }
}

TEST_F(CreateDetector, RejectsNullArguments)
{
    EXPECT_EQ(module->CreateDetector(nullptr, &host.events), nullptr);
    EXPECT_EQ(module->CreateDetector("LprDetector_Vimora", nullptr), nullptr);
    const auto lines = host.logger.Find("invalid arguments");
    // One line for each of the two rejected calls.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 3);
}

TEST_F(CreateDetector, DetectorAnswersItsContractTableFromEveryView)
{
    DetectorOwner detector(module->CreateDetector("LprDetector_Vimora", &host.events));
    ASSERT_TRUE(detector);
    // Each interface may sit at its own address inside the detector, so the table compares exact
    // pointers, not just non-null answers.
    auto* asDetector = static_cast<OVN8::Analytics::IDetector*>(detector.get());
    auto* receiver = detector.As<OVN8::Analytics::IMediaReceiver>();
    auto* adjuster = detector.As<OVN8::Analytics::IVisualSyncAdjuster>();
    auto* advising = detector.As<OVN8::Analytics::IAdvisingDetector>();
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(adjuster, nullptr);
    ASSERT_NE(advising, nullptr);

    struct Row {
        const char* name;
        void* expected;
    };
    // The base contracts must lead to the IDetector view whichever view is asked. A contract the
    // detector lacks, an empty name and null all give null.
    const Row rows[] = {
        {"N4OVN89IContractE", asDetector},
        {"N4OVN812IDestroyableE", asDetector},
        {"N4OVN89Analytics9IDetectorE", asDetector},
        {"N4OVN89Analytics14IMediaReceiverE", receiver},
        {"N4OVN813ISyncAdjusterE", adjuster},
        {"N4OVN89Analytics19IVisualSyncAdjusterE", adjuster},
        {"N4OVN89Analytics17IAdvisingDetectorE", advising},
        {"N4OVN89Analytics7IModuleE", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    // Four views times ten rows make 40 lookups, and the answer may not depend on the starting
    // view.
    OVN8::IContract* views[] = {asDetector, receiver, adjuster, advising};
    for (auto* view : views)
        for (const auto& row : rows)
            EXPECT_EQ(view->QueryContract(row.name), row.expected) << (row.name ? row.name : "null");
    // The sync adjuster answered as ISyncAdjuster is the same view.
    EXPECT_EQ(static_cast<OVN8::ISyncAdjuster*>(adjuster), detector.As<OVN8::ISyncAdjuster>());
}

TEST_F(CreateDetector, AdvisorGetsOneRequestOnlyWithItsCapability)
{
    DetectorOwner detector(module->CreateDetector("LprDetector_Vimora", &host.events));
    auto* advising = detector.As<OVN8::Analytics::IAdvisingDetector>();
    ASSERT_NE(advising, nullptr);

    // The mask 2 | 1 = 3 includes bit 2 and earns a request, while the later advisor with mask 1
    // gets none, so bit 2 decides.
    HostKit::RecordingAdvisor capable(2 | 1);
    advising->SetAdvisor(&capable);
    ASSERT_EQ(capable.requests.size(), 1u);
    EXPECT_EQ(capable.requests[0].type, 1); // processing on the CPU
    for (int32_t field : capable.requests[0].reserved)
        EXPECT_EQ(field, 0);

    HostKit::RecordingAdvisor incapable(1);
    advising->SetAdvisor(&incapable);
    // Detaching must be accepted and ask nobody. It also drops the pointer before the advisors,
    // declared after the detector, are destroyed ahead of it.
    advising->SetAdvisor(nullptr);
    EXPECT_TRUE(incapable.requests.empty());
    EXPECT_EQ(capable.requests.size(), 1u);
}

TEST_F(CreateDetector, ReceiveWithoutBufferTouchesNothing)
{
    DetectorOwner detector(module->CreateDetector("LprDetector_Vimora", &host.events));
    auto* receiver = detector.As<OVN8::Analytics::IMediaReceiver>();
    ASSERT_NE(receiver, nullptr);
    // A null buffer is answered with 10, even on a detector that has had no settings or frames
    // yet.
    EXPECT_EQ(receiver->Receive(nullptr), 10);
}

} // namespace
