/*
 * Feeds the parsing helpers for property values with plain inputs and compares the results, with
 * no detector involved. The helpers answer an empty result for input they refuse, so the tables
 * mix accepted values with near misses. Ranges are probed at the exact point where a value stops
 * fitting.
 */
#include <limits>

#include <gtest/gtest.h>

#include "Config/PropertyValues.h"

namespace {

using namespace LprVimora;

TEST(PropertyValues, Mode)
{
    using Mode = std::optional<std::pair<int32_t, int32_t>>;
    // The second number of a mode is the GPU's index, so "GPU007" gives 7. An index too large for
    // int32_t, such as 99999999999, refuses the whole text instead of wrapping. In "GPU-1" the
    // dash is a separator and no sign, which is why the index is 1.
    const struct {
        const char* text;
        Mode expected;
    } rows[] = {
        {"CPU", Mode{{3, 0}}},
        {"GPU0", Mode{{1, 0}}},
        {"GPU1", Mode{{1, 1}}},
        {"GPU12", Mode{{1, 12}}},
        {"GPU007", Mode{{1, 7}}},
        {"GPU", std::nullopt},
        {"gpu0", std::nullopt},
        {"CPU ", std::nullopt},
        {"", std::nullopt},
        {"GPU1a", std::nullopt},
        {"GPU99999999999", std::nullopt},
        {"CPU0", std::nullopt},
        // A separator after "GPU": the digits that end the value number the GPU.
        {"GPU-1", Mode{{1, 1}}},
        {"GPU 1", Mode{{1, 1}}},
        {"GPU:0", Mode{{1, 0}}},
        {"GPU #12", Mode{{1, 12}}},
        {"GPU 007", Mode{{1, 7}}},
        {"GPU-", std::nullopt},
        {"GPU 1a", std::nullopt},
        {"GPU 1 ", std::nullopt},
        {"GPUx1", std::nullopt},
        {"GPU 99999999999", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParseMode(row.text), row.expected) << '"' << row.text << '"';
}

TEST(PropertyValues, CalibrationSizesAndPointsMustBeFinite)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // These values are exact in float, so plain equality is enough. Zero and negative sizes are
    // accepted; only finiteness is checked.
    EXPECT_EQ(CalibrationSize(12.5), 12.5f);
    EXPECT_EQ(CalibrationSize(-3.0), -3.0f);
    EXPECT_EQ(CalibrationSize(0.0), 0.0f);
    // 1e300 is a finite double but lies beyond the float range of about 3.4e38, so it is refused
    // like an infinity.
    for (double value : {nan, infinity, -infinity, 1e300, -1e300})
        EXPECT_FALSE(CalibrationSize(value)) << value;

    EXPECT_TRUE(AllFinite({}));
    // Points remain doubles, so 1e300 is fine here although it is refused as a size.
    EXPECT_TRUE(AllFinite({{0.1, 0.2}, {-5.0, 1e300}}));
    EXPECT_FALSE(AllFinite({{0.1, 0.2}, {nan, 0.5}}));
    EXPECT_FALSE(AllFinite({{0.1, -infinity}}));
}

TEST(PropertyValues, CountriesSplitKeepsEmptyPieces)
{
    EXPECT_EQ(SplitCountries("Russia;Latvia"), (CountrySet{"Latvia", "Russia"}));
    // The pieces are "A", "", "B" and "", and the set folds the two empty ones into one.
    EXPECT_EQ(SplitCountries("A;;B;"), (CountrySet{"", "A", "B"}));
    // Blanks are not trimmed, so " A " and "A" are two countries.
    EXPECT_EQ(SplitCountries(" A ;A"), (CountrySet{" A ", "A"}));
    EXPECT_EQ(SplitCountries(""), (CountrySet{""}));
}

TEST(PropertyValues, CountrySlots)
{
    // Slots count from 0 while names count from 1 to 5. Slot 0 is a real answer and must be
    // distinguishable from a refusal.
    EXPECT_EQ(CountrySlot("country_1"), 0u);
    EXPECT_EQ(CountrySlot("country_5"), 4u);
    for (const char* name :
         {"country_0", "country_6", "country_9", "country_12", "country_", "country_a", "Country_1", "countries"})
        EXPECT_FALSE(CountrySlot(name)) << name;
    // The prefix test looks at the start alone, so it accepts a name whose number has no slot.
    EXPECT_TRUE(HasCountryPrefix("country_77"));
    EXPECT_FALSE(HasCountryPrefix("countr"));
}

TEST(PropertyValues, SecondsToMilliseconds)
{
    EXPECT_EQ(SecondsToMilliseconds(0), 0);
    EXPECT_EQ(SecondsToMilliseconds(5), 5000);
    // 2147483 * 1000 still fits int32_t. One second more would give 2147484000, above the maximum
    // of 2147483647, so the result stays at that maximum. A negative time has no result.
    EXPECT_EQ(SecondsToMilliseconds(2147483), 2147483000);
    EXPECT_EQ(SecondsToMilliseconds(2147484), 2147483647);
    EXPECT_EQ(SecondsToMilliseconds(2147483647), 2147483647);
    EXPECT_FALSE(SecondsToMilliseconds(-1));
}

} // namespace
