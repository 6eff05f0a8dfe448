#include <gtest/gtest.h>

#include "Plates/PlateFormats.h"

using namespace VimoraNumbers;
using namespace VimoraNumbers::Internal;

namespace {

using C = PlateCountry;
using T = RussianNumberType;

struct FormatCase {
    const char* text;
    std::vector<PlateCountry> allowed;
    PlateCountry country;
    RussianNumberType type;
    PlateRows rows = PlateRows::One;
};

class CountryByFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CountryByFormat, TextGivesCountryAndType)
{
    const auto& c = GetParam();
    const auto match = ClassifyText(c.text, c.allowed, c.rows);
    EXPECT_EQ(match.country, c.country) << c.text;
    EXPECT_EQ(match.type, c.type) << c.text;
    EXPECT_EQ(match.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CountryByFormat,
    ::testing::Values(FormatCase{"A123BC77", {}, C::Russia, T::Private},
                      FormatCase{"A123BC777", {C::Russia, C::USA}, C::Russia, T::Private},
                      FormatCase{"AB12377", {C::Russia}, C::Russia, T::Taxi},
                      FormatCase{"AB1234777", {C::Russia}, C::Russia, T::Trailer},
                      // Two-row plates are not read as one row.
                      FormatCase{"1234AB77", {C::Russia}, C::Other, T::Unknown},
                      FormatCase{"1234AB77", {C::Russia}, C::Russia, T::Motorcycle, PlateRows::Two},
                      // One-row formats fit two-row plates too.
                      FormatCase{"KX4217", {C::Germany}, C::Germany, T::Private, PlateRows::Two},
                      FormatCase{"A123477", {C::Russia}, C::Russia, T::Police},
                      // Letters without a Cyrillic twin cannot be Russian.
                      FormatCase{"D123FG77", {C::Russia}, C::Other, T::Unknown},
                      FormatCase{"4365GLX", {C::Spain, C::USA}, C::Spain, T::Private},
                      FormatCase{"AB123CD", {C::France}, C::France, T::Private},
                      // The same letters and digits: the earlier country of the list wins.
                      FormatCase{"AB123CD", {C::France, C::Italy}, C::France, T::Private},
                      FormatCase{"AB123CD", {C::Italy, C::France}, C::Italy, T::Private},
                      FormatCase{"7ABC123", {C::Germany, C::USA}, C::USA, T::Private},
                      FormatCase{"ABC1D23", {}, C::Brazil, T::Private},
                      FormatCase{"12ABC3", {C::Netherlands}, C::Netherlands, T::Private},
                      // Only free formats fit: still a country of the list.
                      FormatCase{"X1Y2", {C::USA}, C::USA, T::Private},
                      // Nothing fits the selected countries.
                      FormatCase{"AB12345", {C::Spain}, C::Other, T::Unknown}, FormatCase{"", {}, C::Other, T::Unknown},
                      FormatCase{"ab-12", {}, C::Other, T::Unknown}));

TEST(PlateFormats, CatchAllFormatsTellNothing)
{
    EXPECT_TRUE(IsCatchAll("AAAAA"));
    EXPECT_FALSE(IsCatchAll("DLAD"));
    // The USA also has a catch-all, but its usual formats pin every position.
    EXPECT_TRUE(HasTellingFormat(C::USA));
    EXPECT_TRUE(HasTellingFormat(C::Russia));
    EXPECT_FALSE(HasTellingFormat(C::Turkey));
    EXPECT_FALSE(HasTellingFormat(C::Other));
}

TEST(PlateFormats, LookAlikeVariantsDifferOnlyByLettersPrintedLikeDigits)
{
    struct Case {
        const char* a;
        const char* b;
        bool variants;
    };
    for (const auto& c :
         {Case{"O497KZY", "0497KZY", true}, Case{"4OTJT1", "40TJT1", true}, Case{"WWK5S40", "WWK5540", true},
          Case{"B1ZG", "8I26", true}, Case{"0497KZY", "0497KZY", false}, Case{"0497KZY", "0497KZ", false},
          Case{"ZWRT154", "ZWRT164", false}, Case{"O0", "0O", true}, Case{"AO", "4O", false}})
        EXPECT_EQ(LookAlikeVariants(c.a, c.b), c.variants) << c.a << " " << c.b;
}

SymbolScores Glyph(char best, float bestScore, char rival = 0, float rivalScore = 0)
{
    SymbolScores s;
    s.fill(0.2f);
    s[plateSymbols.find(best)] = bestScore;
    if (rival)
        s[plateSymbols.find(rival)] = rivalScore;
    return s;
}

std::vector<SymbolScores> Glyphs(const std::string& text)
{
    std::vector<SymbolScores> g;
    for (char c : text)
        g.push_back(Glyph(c, 0.9f));
    return g;
}

TEST(FormatCorrection, LookAlikesTakeTheKindTheFormatNeeds)
{
    // "O" read where a Russian plate has a digit, "8" where it has a letter.
    auto glyphs = Glyphs("A1O3BC77");
    glyphs[2] = Glyph('O', 0.9f, '0', 0.88f);
    glyphs[4] = Glyph('8', 0.9f, 'B', 0.87f);
    const auto match = MatchFormat(glyphs, {C::Russia});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->text, "A103BC77");
    EXPECT_GT(match->cost, 0.f);
}

TEST(FormatCorrection, ClearlyDifferentSymbolsAreNotForcedIntoAFormat)
{
    auto glyphs = Glyphs("A1X3BC77");
    glyphs[2] = Glyph('X', 0.9f, '0', 0.4f);
    EXPECT_FALSE(MatchFormat(glyphs, {C::Russia}));
}

TEST(FormatCorrection, PrintedGapsDecideBetweenFormatsOfOneCountry)
{
    // Polish "LX 09705" or "LXO 9705": the glyphs cannot tell O from 0, the gap can.
    auto glyphs = Glyphs("LX09705");
    glyphs[2] = Glyph('0', 0.9f, 'O', 0.9f);
    const std::vector<bool> gapAfterTwo = {false, true, false, false, false, false};
    const std::vector<bool> gapAfterThree = {false, false, true, false, false, false};
    const auto two = MatchFormat(glyphs, {C::Poland}, gapAfterTwo);
    const auto three = MatchFormat(glyphs, {C::Poland}, gapAfterThree);
    ASSERT_TRUE(two && three);
    EXPECT_EQ(two->text, "LX09705");
    EXPECT_EQ(three->text, "LXO9705");
    EXPECT_GT(two->margin, 0.f);
    // Without gaps the two readings are equally good: the margin says so.
    const auto none = MatchFormat(glyphs, {C::Poland});
    ASSERT_TRUE(none);
    EXPECT_LT(none->margin, 0.02f);
}

TEST(FormatCorrection, GlyphsThatLookAlikeAreReadAlike)
{
    // Both zeros of "LX09705" lean to "O" alike; "LXO9705" would read the same shape two
    // ways, so the format that reads both as digits wins although it corrects more.
    auto glyphs = Glyphs("LX09705");
    glyphs[2] = glyphs[5] = Glyph('O', 0.9f, '0', 0.82f);
    EXPECT_EQ(LookAlikeContradictions(glyphs, "LXO9705"), 1);
    EXPECT_EQ(LookAlikeContradictions(glyphs, "LX09705"), 0);
    const auto match = MatchFormat(glyphs, {C::Poland});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->text, "LX09705");
    EXPECT_EQ(match->contradictions, 0);

    // A clear "O" beside a clear "0" is no contradiction.
    glyphs[2] = Glyph('O', 0.9f, '0', 0.5f);
    glyphs[5] = Glyph('0', 0.9f, 'O', 0.6f);
    EXPECT_EQ(LookAlikeContradictions(glyphs, "LXO9705"), 0);
    const auto clear = MatchFormat(glyphs, {C::Poland});
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->text, "LXO9705");
}

} // namespace
