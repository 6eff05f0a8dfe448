/*
 * Pins down two helpers that produce the text fields of events: a millisecond count turned into a
 * compact ISO time, and a random identifier. Fixed inputs are checked by exact text, while "now"
 * and the identifier differ on each run and are checked by bounds and by shape. The identifier
 * checks go through IsRandomUuidText, which is itself tried on a text it must reject.
 */
#include <chrono>
#include <cstdint>
#include <limits>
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
    // The argument counts milliseconds since 1970 in UTC. Six fraction digits appear just when the
    // milliseconds are not zero: 1500 gives second 1 and ".500000", while 1000 gives no fraction
    // at all.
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
    // The two clock readings enclose the call, so the parsed result must lie between them. They
    // are in microseconds because a text cut to whole milliseconds could fall below the first
    // reading.
    const uint64_t before = NowMicroseconds();
    const std::string text = EventTimeText(0);
    const uint64_t after = NowMicroseconds();
    // 15 characters are the date, 'T' and the time; a point and six digits make 22. Both must
    // pass, since the clock may hit a whole second.
    ASSERT_TRUE(text.size() == 15 || text.size() == 22) << text;
    EXPECT_EQ(text[8], 'T') << text;
    const auto parsed = boost::posix_time::from_iso_string(text);
    const auto epoch = boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1));
    const auto micros = static_cast<uint64_t>((parsed - epoch).total_microseconds());
    EXPECT_LE(before, micros);
    EXPECT_LE(micros, after);
}

TEST(EventTimeText, YearsPastRangeThrowTheCalendarError)
{
    // The first value is one millisecond past the last time that FixedTimes accepts. The largest
    // value minus one throws too, so the not-a-date-time answer belongs to the maximum alone.
    for (uint64_t time : {uint64_t{253402300800000}, uint64_t{1} << 63, std::numeric_limits<uint64_t>::max() - 1}) {
        try {
            EventTimeText(time);
            ADD_FAILURE() << "no error for " << time;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Year is out of valid range: 1400..9999") << time;
        }
    }
}

// 8-4-4-4-12 lower-case hexadecimal digits, version 4, RFC 4122 variant.
bool IsRandomUuidText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (c == '-'))
            return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where the
    // variant fixes the top two bits to 10, which leaves 8, 9, a or b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

TEST(NewEventUuid, RandomVersionFourInLowerCase)
{
    const std::string first = NewEventUuid();
    const std::string second = NewEventUuid();
    EXPECT_TRUE(IsRandomUuidText(first)) << first;
    EXPECT_TRUE(IsRandomUuidText(second)) << second;
    // Guards the checker itself: upper-case digits must fail, or the two checks above would not
    // prove lower case.
    EXPECT_FALSE(IsRandomUuidText("6F9619FF-8B86-4011-B42D-00CF4FC964FF"));
    EXPECT_NE(first, second);
}

} // namespace
