/*
 * Tests ChannelState without a detector: events are counted, ComputeRates closes a period given in
 * milliseconds, and Publish pushes the results to the sink. Rates have to be computed before they
 * are published or read. The remaining tests cover a missing sink, refused metrics, an empty
 * period and a constructor that fails halfway; the recording sink's count of live metrics shows
 * whether they were all given back.
 */
#include <gtest/gtest.h>

#include "HostKit/Events.h"
#include "Reporting/ChannelState.h"

namespace {

using HostKit::RecordingSink;
using VMUtils::ChannelState;

TEST(ChannelStateTest, WithoutSinkCountsButPublishesNothing)
{
    ChannelState state(nullptr, 15000);
    state.CountProcessedFrame();
    state.CountRecognizedPlate();
    state.CountProcessingError();
    state.ComputeRates(1000);
    state.Publish();
    // One frame in 1000 ms.
    EXPECT_DOUBLE_EQ(state.GetProcessedPerSecond(), 1.0);
    EXPECT_EQ(state.GetRecognizedSnapshot(), 1u);
    EXPECT_EQ(state.GetErrorsSnapshot(), 1u);
}

TEST(ChannelStateTest, PublishesRateOfThePeriodAndRunningTotals)
{
    RecordingSink sink;
    {
        // The inner scope destroys the state before the sink, which has to outlive the metrics it
        // made, and lets the count of live metrics be read afterwards.
        ChannelState state(&sink, 15000);
        EXPECT_EQ(sink.LiveMetrics(), 3);
        // 300 frames in 15000 ms give the rate of 20 expected below.
        for (int i = 0; i < 300; ++i)
            state.CountProcessedFrame();
        for (int i = 0; i < 5; ++i)
            state.CountRecognizedPlate();
        state.CountProcessingError();
        state.ComputeRates(15000);
        state.Publish();
        // A quiet period: the rate drops to 0, the totals stay.
        state.ComputeRates(15000);
        state.Publish();

        const auto pushes = sink.Pushes();
        ASSERT_EQ(pushes.size(), 6u);
        const std::vector<std::pair<std::string, double>> expected = {{"processed_ps", 20.0}, {"recognized_lps", 5},
                                                                      {"errors", 1},          {"processed_ps", 0.0},
                                                                      {"recognized_lps", 5},  {"errors", 1}};
        for (size_t i = 0; i < pushes.size(); ++i) {
            EXPECT_EQ(pushes[i].name, expected[i].first) << i;
            EXPECT_DOUBLE_EQ(pushes[i].value, expected[i].second) << i;
            // The two totals are pushed as integers, the rate as a floating-point number.
            EXPECT_EQ(pushes[i].integral, pushes[i].name != "processed_ps") << i;
            EXPECT_EQ(pushes[i].count, 1);
            EXPECT_EQ(pushes[i].labels,
                      (std::vector<std::pair<std::string, std::string>>{{"Detector", "VMLprDetector"}}));
        }
    }
    EXPECT_EQ(sink.LiveMetrics(), 0);
}

TEST(ChannelStateTest, EmptyPeriodGivesNoRateInsteadOfInfinity)
{
    ChannelState state(nullptr, 15000);
    state.CountProcessedFrame();
    // One frame over 0 ms would be a division by zero; the rate is 0 instead.
    state.ComputeRates(0);
    EXPECT_DOUBLE_EQ(state.GetProcessedPerSecond(), 0.0);
}

TEST(ChannelStateTest, RefusedMetricsAreSkipped)
{
    RecordingSink sink;
    // Set before the state is built, since its constructor asks for the metrics.
    sink.failCreate = true;
    ChannelState state(&sink, 15000);
    state.CountProcessedFrame();
    state.ComputeRates(15000);
    state.Publish();
    EXPECT_TRUE(sink.Pushes().empty());
}

// A sink whose third metric cannot be made.
class FailingSink final : public OVN8::Statistics::ISink {
public:
    using OVN8::Statistics::ISink::QueryContract;
    const void* QueryContract(const char*) const override { return nullptr; }
    OVN8::Statistics::IMetric* CreateMetric(const char* name, int32_t periodMs) override
    {
        // Counts the refused request too, so created ends at 3 while the inner sink has made only
        // 2 metrics.
        if (++created == 3)
            throw std::runtime_error("no more metrics");
        return inner.CreateMetric(name, periodMs);
    }
    void Push(OVN8::Statistics::IMetric*, int32_t) override {}

    RecordingSink inner;
    int created = 0;
};

TEST(ChannelStateTest, FailedConstructionDestroysTheMetricsAlreadyMade)
{
    FailingSink sink;
    // A constructor that throws gets no destructor call for its object, so the two finished
    // metrics are destroyed only if members already built own them.
    EXPECT_THROW(ChannelState(&sink, 15000), std::runtime_error);
    EXPECT_EQ(sink.created, 3);
    EXPECT_EQ(sink.inner.LiveMetrics(), 0);
}

} // namespace
