#include <vector>

#include <gtest/gtest.h>

#include "Engines/BuildRetry.h"

namespace EngineTests {
namespace {

using LprVimora::BuildRetry;

// Asks it takes until one may start a build, after each of several failures in a row.
std::vector<int> AsksAfterFailures(BuildRetry& retry, int failures)
{
    std::vector<int> asks;
    for (int f = 0; f < failures; ++f) {
        retry.Failed();
        int n = 1;
        while (!retry.MayAsk())
            ++n;
        asks.push_back(n);
    }
    return asks;
}

TEST(BuildRetry, AsksBetweenFailedBuildsDoubleUpToABound)
{
    BuildRetry retry;
    EXPECT_TRUE(retry.MayAsk()) << "the first build is asked for at once";
    EXPECT_EQ(AsksAfterFailures(retry, 9), (std::vector<int>{2, 3, 5, 9, 17, 33, 65, 65, 65}));
    retry.Succeeded();
    EXPECT_TRUE(retry.MayAsk());
    EXPECT_EQ(AsksAfterFailures(retry, 2), (std::vector<int>{2, 3})) << "a success starts afresh";
}

} // namespace
} // namespace EngineTests
