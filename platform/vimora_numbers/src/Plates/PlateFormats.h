#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Plates/PlateSymbols.h"
#include "VimoraNumbers/Enums.h"

namespace VimoraNumbers::Internal {

// How a plate's characters stand: in one row, or in two read one after the other.
enum class PlateRows { One, Two };

// One way a country writes its plates. Mask letters: 'L' a Latin letter, 'R' a letter
// that has a Cyrillic twin (the only letters on Russian plates), 'D' a digit, 'A' either.
struct PlateFormat {
    PlateCountry country = PlateCountry::Other;
    RussianNumberType type = RussianNumberType::Unknown;
    std::string mask;
    // Between each two positions: '-' a gap is printed there, ' ' none is, '.' either.
    std::string breaks;
    // The layout it is printed in; none: either.
    std::optional<PlateRows> rows;
};

struct FormatMatch {
    std::string text;
    PlateCountry country = PlateCountry::Other;
    RussianNumberType type = RussianNumberType::Unknown;
    float cost = 0; // similarity given up to fit the format; 0 when the best symbols already fit
    std::string mask;
    // How much worse the best differently-reading fit is: near 0 when the format cannot
    // tell two readings apart.
    float margin = 1;
    // Pairs of glyphs that look alike yet read as the two sides of a look-alike pair
    // ("O" here, "0" there): the format forced one of them against the other.
    int contradictions = 0;
};

// Counts the contradictions of a reading of the glyph scores (see FormatMatch).
int LookAlikeContradictions(const std::vector<SymbolScores>& glyphs, const std::string& text);

// How little a format tells: the positions its mask leaves to any symbol.
int FreePositions(const std::string& mask);

// The reading with every letter that is printed like a digit turned into that digit.
std::string LookAlikeFolded(std::string text);

// Whether two readings differ only where one has a letter and the other the digit printed
// like it ("O497KZY" and "0497KZY").
bool LookAlikeVariants(const std::string& a, const std::string& b);

// Whether a mask takes any symbol in every position: it tells nothing of a reading.
bool IsCatchAll(const std::string& mask);

// Whether the country has a format that pins some position (a catch-all does not).
bool HasTellingFormat(PlateCountry country);

// Whether a mask position of the given kind may hold the symbol (index into plateSymbols).
bool MaskAllows(char kind, int symbol);

// Every known format, specific ones first.
const std::vector<PlateFormat>& PlateFormats();

// The best reading of the glyph scores that fits a format of an allowed country (all
// countries when the list is empty). Each position may give up at most maxLoss of
// similarity to fit; among equal costs the earlier country in the list wins.
// gaps, when not empty, tells for each two neighbouring glyphs whether a wide gap
// separates them; a format that prints its groups otherwise pays gapPenalty for each.
// Formats printed in the other layout than rows do not fit.
std::optional<FormatMatch> MatchFormat(const std::vector<SymbolScores>& glyphs,
                                       const std::vector<PlateCountry>& allowed, const std::vector<bool>& gaps = {},
                                       float maxLoss = 0.25f, PlateRows rows = PlateRows::One);

constexpr float gapPenalty = 0.1f;

// Country and type of a text read elsewhere; Other with type Unknown when no format fits.
FormatMatch ClassifyText(const std::string& text, const std::vector<PlateCountry>& allowed,
                         PlateRows rows = PlateRows::One);

} // namespace VimoraNumbers::Internal
