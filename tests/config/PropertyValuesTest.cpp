#include <gtest/gtest.h>

#include "PropertyValues.h"

namespace {

using namespace LprVimora;

TEST(PropertyValues, Mode)
{
    using Mode = std::optional<std::pair<int32_t, int32_t>>;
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
        {"GPU-1", std::nullopt},
        {"GPU 1", std::nullopt},
        {"GPU99999999999", std::nullopt},
        {"CPU0", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParseMode(row.text), row.expected) << '"' << row.text << '"';
}

TEST(PropertyValues, CountriesSplitKeepsEmptyPieces)
{
    EXPECT_EQ(SplitCountries("Russia;Latvia"), (CountrySet{"Latvia", "Russia"}));
    EXPECT_EQ(SplitCountries("A;;B;"), (CountrySet{"", "A", "B"}));
    EXPECT_EQ(SplitCountries(" A ;A"), (CountrySet{" A ", "A"}));
    EXPECT_EQ(SplitCountries(""), (CountrySet{""}));
}

TEST(PropertyValues, CountrySlots)
{
    EXPECT_EQ(CountrySlot("country_1"), 0u);
    EXPECT_EQ(CountrySlot("country_5"), 4u);
    for (const char* name :
         {"country_0", "country_6", "country_9", "country_12", "country_", "country_a", "Country_1", "countries"})
        EXPECT_FALSE(CountrySlot(name)) << name;
    EXPECT_TRUE(HasCountryPrefix("country_77"));
    EXPECT_FALSE(HasCountryPrefix("countr"));
}

TEST(PropertyValues, SecondsToMilliseconds)
{
    EXPECT_EQ(SecondsToMilliseconds(0), 0);
    EXPECT_EQ(SecondsToMilliseconds(5), 5000);
    EXPECT_EQ(SecondsToMilliseconds(2147483), 2147483000);
    EXPECT_EQ(SecondsToMilliseconds(2147484), 2147483647);
    EXPECT_EQ(SecondsToMilliseconds(2147483647), 2147483647);
    EXPECT_FALSE(SecondsToMilliseconds(-1));
}

} // namespace
