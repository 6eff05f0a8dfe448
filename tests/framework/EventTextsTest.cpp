#include <chrono>
#include <cstdint>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "EventTexts.h"

using OVN8::Framework::EventTimeText;
using OVN8::Framework::NewEventUuid;

namespace {

uint64_t NowMicroseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

TEST(EventTimeText, FixedTimes)
{
    const struct {
        uint64_t time;
        const char* text;
    } cases[] = {
        {1, "19700101T000000.001000"},
        {1000, "19700101T000001"},
        {1500, "19700101T000001.500000"},
        {1706696102250, "20240131T101502.250000"},
        {86400000, "19700102T000000"},
        {253402300799999, "99991231T235959.999000"},
        {std::numeric_limits<uint64_t>::max(), "not-a-date-time"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(EventTimeText(time), text) << time;
}

TEST(EventTimeText, ZeroMeansNow)
{
    const uint64_t before = NowMicroseconds();
    const std::string text = EventTimeText(0);
    const uint64_t after = NowMicroseconds();
    ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d{8}T\d{6}(\.\d{6})?)"))) << text;
    const auto parsed = boost::posix_time::from_iso_string(text);
    const auto epoch = boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1));
    const auto micros = static_cast<uint64_t>((parsed - epoch).total_microseconds());
    EXPECT_LE(before, micros);
    EXPECT_LE(micros, after);
}

TEST(EventTimeText, YearsPastRangeThrowTheCalendarError)
{
    for (uint64_t time : {uint64_t{253402300800000}, uint64_t{1} << 63, std::numeric_limits<uint64_t>::max() - 1}) {
        try {
            EventTimeText(time);
            ADD_FAILURE() << "no error for " << time;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Year is out of valid range: 1400..9999") << time;
        }
    }
}

TEST(NewEventUuid, RandomVersionFourInLowerCase)
{
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string first = NewEventUuid();
    const std::string second = NewEventUuid();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(first, second);
}

} // namespace
