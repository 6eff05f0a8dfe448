/*
 * Turns per-symbol scores of a plate's characters into the most plausible text, country and number
 * type by trying them against a table of fixed-length masks. The table is built once, on the first
 * call of PlateFormats, by expanding compact segment lists, and is only read afterwards.
 * MatchFormat picks the best allowed symbol per position for each mask of the right length, adds
 * up what that costs, and ranks the fits by how few positions the mask leaves free, then by cost,
 * then by country order. ClassifyText sends finished text down the same path with all-or-nothing
 * scores.
 */
#include "Plates/PlateFormats.h"

#include <algorithm>
#include <cmath>

namespace VimoraNumbers::Internal {

namespace {

// The letters that mask kind 'R' accepts. Digits are absent, so 'R' rules them out as well.
constexpr std::string_view cyrillicTwins = "ABEKMHOPCTYX";

// A run of min to max positions, both included, that share one mask kind.
struct Segment {
    char kind;
    int min;
    int max;
};

// Expands segments with length ranges into fixed masks. groupGaps holds one break mark
// per boundary between segments; empty means the grouping is not known (any gaps).
void Expand(std::vector<PlateFormat>& out, PlateCountry country, RussianNumberType type,
            const std::vector<Segment>& segments, const std::string& groupGaps, std::optional<PlateRows> rows,
            std::size_t index = 0, std::string mask = {}, std::string breaks = {})
{
    // Each completed path yields one format. Its breaks string is one shorter than its mask, which
    // MatchFormat relies on when it indexes breaks by gap. A Russian private number with a
    // two-digit region gives the mask RDDDRRDD with seven marks for eight positions.
    if (index == segments.size()) {
        out.push_back({country, type, mask, breaks, rows});
        return;
    }
    const auto& s = segments[index];
    // With known grouping, a gap inside a segment counts against the format. With unknown grouping
    // every place is marked '.', so no gap costs the full penalty.
    const char inside = groupGaps.empty() ? '.' : ' ';
    for (int n = s.min; n <= s.max; ++n) {
        std::string b = breaks;
        // The first segment has no boundary before it. A boundary beyond the end of groupGaps
        // would reuse the last mark.
        if (index > 0)
            b += groupGaps.empty() ? '.' : groupGaps[std::min(index - 1, groupGaps.size() - 1)];
        b += std::string(std::max(0, n - 1), inside);
        Expand(out, country, type, segments, groupGaps, rows, index + 1, mask + std::string(n, s.kind), b);
    }
}

std::vector<PlateFormat> BuildFormats()
{
    using C = PlateCountry;
    using T = RussianNumberType;
    std::vector<PlateFormat> f;
    const auto add = [&](C c, T t, std::vector<Segment> s, std::string gaps = {},
                         std::optional<PlateRows> rows = std::nullopt) { Expand(f, c, t, s, gaps, rows); };
    const auto car = T::Private;
    // Russia and its neighbours' Soviet-style series.
    add(C::Russia, T::Private, {{'R', 1, 1}, {'D', 3, 3}, {'R', 2, 2}, {'D', 2, 3}}, "..-");
    add(C::Russia, T::Taxi, {{'R', 2, 2}, {'D', 3, 3}, {'D', 2, 3}}, ".-");
    add(C::Russia, T::Trailer, {{'R', 2, 2}, {'D', 4, 4}, {'D', 2, 3}}, ".-");
    add(C::Russia, T::Police, {{'R', 1, 1}, {'D', 4, 4}, {'D', 2, 3}}, ".-");
    add(C::Russia, T::Transit, {{'R', 2, 2}, {'D', 3, 3}, {'R', 1, 1}, {'D', 2, 3}}, "..-");
    // Square: four digits above, the series and the region below.
    add(C::Russia, T::Motorcycle, {{'D', 4, 4}, {'R', 2, 2}, {'D', 2, 3}}, {}, PlateRows::Two);
    add(C::Belarus, car, {{'D', 4, 4}, {'L', 2, 2}, {'D', 1, 1}});
    add(C::Kazakhstan, car, {{'D', 3, 3}, {'L', 3, 3}, {'D', 2, 2}});
    add(C::Ukraine, car, {{'L', 2, 2}, {'D', 4, 4}, {'L', 2, 2}});
    // European Union.
    add(C::Austria, car, {{'L', 1, 2}, {'D', 1, 5}, {'L', 1, 2}});
    add(C::Belgium, car, {{'D', 1, 1}, {'L', 3, 3}, {'D', 3, 3}});
    add(C::Bulgaria, car, {{'L', 1, 2}, {'D', 4, 4}, {'L', 2, 2}});
    add(C::Cyprus, car, {{'L', 3, 3}, {'D', 3, 3}});
    add(C::Czechia, car, {{'D', 1, 1}, {'L', 1, 1}, {'A', 1, 1}, {'D', 4, 4}});
    // Two letter segments keep the gap between the groups. One plus two letters and two plus one
    // both expand to LLL and differ only in breaks, so the split that agrees with the measured
    // gaps costs less.
    add(C::Germany, car, {{'L', 1, 3}, {'L', 1, 2}, {'D', 1, 4}}, "--");
    add(C::Denmark, car, {{'L', 2, 2}, {'D', 5, 5}});
    add(C::Estonia, car, {{'D', 3, 3}, {'L', 3, 3}});
    add(C::Spain, car, {{'D', 4, 4}, {'L', 3, 3}}, "-");
    add(C::Finland, car, {{'L', 2, 3}, {'D', 1, 3}});
    add(C::France, car, {{'L', 2, 2}, {'D', 3, 3}, {'L', 2, 2}}, "--");
    add(C::Greece, car, {{'L', 3, 3}, {'D', 4, 4}});
    add(C::Croatia, car, {{'L', 2, 2}, {'D', 3, 4}, {'L', 1, 2}});
    add(C::Hungary, car, {{'L', 3, 4}, {'D', 3, 3}});
    // Two, two and six possible lengths expand to 24 masks of 4 to 11 positions.
    add(C::Ireland, car, {{'D', 2, 3}, {'L', 1, 2}, {'D', 1, 6}});
    add(C::Italy, car, {{'L', 2, 2}, {'D', 3, 3}, {'L', 2, 2}}, "..");
    add(C::Lithuania, car, {{'L', 3, 3}, {'D', 3, 3}});
    add(C::Luxembourg, car, {{'L', 2, 2}, {'D', 4, 4}});
    add(C::Latvia, car, {{'L', 2, 2}, {'D', 1, 4}});
    add(C::Malta, car, {{'L', 3, 3}, {'D', 3, 3}});
    // Each arrangement needs its own entry, because a segment list can vary lengths but not the
    // order of kinds.
    add(C::Netherlands, car, {{'D', 2, 2}, {'L', 3, 3}, {'D', 1, 1}}, "--");
    add(C::Netherlands, car, {{'D', 1, 1}, {'L', 3, 3}, {'D', 2, 2}}, "--");
    add(C::Netherlands, car, {{'L', 2, 2}, {'D', 3, 3}, {'L', 1, 1}}, "--");
    add(C::Netherlands, car, {{'L', 1, 1}, {'D', 3, 3}, {'L', 2, 2}}, "--");
    add(C::Netherlands, car, {{'L', 2, 2}, {'D', 2, 2}, {'L', 2, 2}}, "--");
    add(C::Poland, car, {{'L', 2, 3}, {'D', 4, 5}}, "-");
    // The second mark is a blank: the final letter follows the digits without a gap.
    add(C::Poland, car, {{'L', 2, 3}, {'D', 3, 4}, {'L', 1, 1}}, "- ");
    add(C::Portugal, car, {{'L', 2, 2}, {'D', 2, 2}, {'L', 2, 2}});
    add(C::Portugal, car, {{'D', 2, 2}, {'L', 2, 2}, {'D', 2, 2}});
    add(C::Romania, car, {{'L', 1, 2}, {'D', 2, 3}, {'L', 3, 3}});
    add(C::Sweden, car, {{'L', 3, 3}, {'D', 2, 2}, {'A', 1, 1}});
    add(C::Slovenia, car, {{'L', 2, 2}, {'A', 5, 5}});
    add(C::Slovakia, car, {{'L', 2, 2}, {'D', 3, 3}, {'L', 2, 2}});
    // The Americas.
    add(C::Brazil, car, {{'L', 3, 3}, {'D', 4, 4}}, ".");
    // One blank per boundary, so a wide gap anywhere in such a reading costs gapPenalty.
    add(C::Brazil, car, {{'L', 3, 3}, {'D', 1, 1}, {'L', 1, 1}, {'D', 2, 2}}, "   ");
    add(C::USA, car, {{'D', 1, 1}, {'L', 3, 3}, {'D', 3, 3}});
    add(C::USA, car, {{'L', 3, 3}, {'D', 3, 4}});
    add(C::USA, car, {{'D', 3, 3}, {'L', 3, 3}});
    // Expands to six masks, AA to AAAAAAA, which fit any reading of two to seven symbols without
    // loss. Such a match says nothing about the reading, which is what IsCatchAll lets callers
    // detect.
    add(C::USA, car, {{'A', 2, 7}});
    // Formats with free positions tell least; try them last.
    std::stable_sort(f.begin(), f.end(), [](const PlateFormat& a, const PlateFormat& b) {
        // Equal counts keep the order of the calls above, and that order settles the last ties in
        // MatchFormat: ABC123 with no country list and no gaps fits several countries at cost 0,
        // and Cyprus, added first, is returned.
        return FreePositions(a.mask) < FreePositions(b.mask);
    });
    return f;
}

// Letters and the digits they are printed like on plates.
constexpr std::pair<char, char> lookAlikes[] = {{'O', '0'}, {'I', '1'}, {'B', '8'}, {'S', '5'}, {'Z', '2'}, {'G', '6'}};

// A glyph seen as the same as another leans between the two sides by about as much.
constexpr float sameLean = 0.08f;

// Cost of each contradiction in a reading.
constexpr float contradictionPenalty = 0.15f;

} // namespace

// Compares every letter position with every digit position of the same pair, so two O's against
// one 0 can count twice. When the lengths differ, only the common part is looked at.
int LookAlikeContradictions(const std::vector<SymbolScores>& glyphs, const std::string& text)
{
    int count = 0;
    for (const auto& [letter, digit] : lookAlikes) {
        // Both indices are used unchecked below, so each character in lookAlikes has to occur in
        // plateSymbols.
        const auto l = plateSymbols.find(letter), d = plateSymbols.find(digit);
        for (std::size_t i = 0; i < text.size() && i < glyphs.size(); ++i) {
            if (text[i] != letter)
                continue;
            for (std::size_t j = 0; j < text.size() && j < glyphs.size(); ++j) {
                if (text[j] != digit)
                    continue;
                const auto& a = glyphs[i];
                const auto& b = glyphs[j];
                const float topA = *std::max_element(a.begin(), a.end()), topB = *std::max_element(b.begin(), b.end());
                // Both glyphs must look most like one side of the pair.
                if (std::max(a[l], a[d]) < topA - 1e-4f || std::max(b[l], b[d]) < topB - 1e-4f)
                    continue;
                // The lean is how much more a glyph resembles the digit than the letter. Scores of
                // 0.90 for O and 0.88 for 0 lean by -0.02, scores of 0.89 and 0.91 by 0.02; they
                // are 0.04 apart, under sameLean, so reading one as O and the other as 0 is a
                // contradiction.
                if (std::abs((a[d] - a[l]) - (b[d] - b[l])) < sameLean)
                    ++count;
            }
        }
    }
    return count;
}

// An empty mask also counts as a catch-all, which covers the result ClassifyText gives when
// nothing fits.
bool IsCatchAll(const std::string& mask)
{
    return FreePositions(mask) == static_cast<int>(mask.size());
}

// A country with no entry in the table, such as Other, gives false too.
bool HasTellingFormat(PlateCountry country)
{
    const auto& formats = PlateFormats();
    return std::any_of(formats.begin(), formats.end(),
                       [&](const PlateFormat& f) { return f.country == country && !IsCatchAll(f.mask); });
}

int FreePositions(const std::string& mask)
{
    return static_cast<int>(std::count(mask.begin(), mask.end(), 'A'));
}

// No digit is itself the letter of a pair, so a character changes at most once. Both O497KZY and
// 0497KZY become 0497K2Y, since Z folds as well; the result is for comparing, not for showing.
std::string LookAlikeFolded(std::string text)
{
    for (char& c : text)
        for (const auto& [letter, digit] : lookAlikes)
            if (c == letter)
                c = digit;
    return text;
}

// Folding keeps the length, so readings of different lengths are never variants. Equal texts are
// not variants either.
bool LookAlikeVariants(const std::string& a, const std::string& b)
{
    return a != b && LookAlikeFolded(a) == LookAlikeFolded(b);
}

// Relies on plateSymbols starting with the ten digits. Kinds other than 'D', 'L' and 'R' accept
// every symbol.
bool MaskAllows(char kind, int symbol)
{
    const char c = plateSymbols[symbol];
    const bool digit = symbol < 10;
    switch (kind) {
    case 'D':
        return digit;
    case 'L':
        return !digit;
    case 'R':
        return cyrillicTwins.find(c) != std::string_view::npos;
    default:
        return true;
    }
}

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<PlateFormat>& PlateFormats()
{
    static const std::vector<PlateFormat> formats = BuildFormats();
    return formats;
}

std::optional<FormatMatch> MatchFormat(const std::vector<SymbolScores>& glyphs,
                                       const std::vector<PlateCountry>& allowed, const std::vector<bool>& gaps,
                                       float maxLoss, PlateRows rows)
{
    // What the ranking needs besides the match: free positions of the mask, and the country's
    // place in the allowed list (0 for all when the list is empty).
    struct Candidate {
        int free;
        int rank;
        FormatMatch match;
    };
    std::vector<Candidate> fitting;
    for (const auto& format : PlateFormats()) {
        // Masks have fixed lengths, so only those with exactly one position per glyph are tried.
        if (format.mask.size() != glyphs.size() || (format.rows && *format.rows != rows))
            continue;
        int rank = 0;
        if (!allowed.empty()) {
            const auto it = std::find(allowed.begin(), allowed.end(), format.country);
            if (it == allowed.end())
                continue;
            rank = static_cast<int>(it - allowed.begin());
        }
        FormatMatch match{std::string(glyphs.size(), '?'), format.country, format.type, 0.f, format.mask, 1.f};
        bool fits = true;
        for (std::size_t i = 0; i < glyphs.size() && fits; ++i) {
            const auto& scores = glyphs[i];
            const float top = *std::max_element(scores.begin(), scores.end());
            int chosen = -1;
            for (int s = 0; s < symbolCount; ++s)
                if (MaskAllows(format.mask[i], s) && (chosen < 0 || scores[s] > scores[chosen]))
                    chosen = s;
            // What is given up by not taking the glyph's best symbol. If O scores 0.60 and 0
            // scores 0.50, a 'D' position takes 0 at a loss of 0.10, while an 'L' position keeps O
            // at no loss. The limit holds per position, not for the sum.
            const float loss = top - scores[chosen];
            if (loss > maxLoss)
                fits = false;
            match.cost += loss;
            match.text[i] = plateSymbols[chosen];
        }
        if (!fits)
            continue;
        // Counted on the text after the mask has chosen its symbols, so two formats can be charged
        // differently for the same glyphs.
        match.contradictions = LookAlikeContradictions(glyphs, match.text);
        match.cost += contradictionPenalty * static_cast<float>(match.contradictions);
        // Skips the gap costs when no gaps were passed. For three letters and two digits with gaps
        // after the first and third letter, the German split 1+2 costs nothing, while 2+1 pays
        // twice: for a gap inside a group and for a missing one between groups.
        if (gaps.size() + 1 == glyphs.size()) {
            for (std::size_t i = 0; i < gaps.size(); ++i) {
                if ((gaps[i] && format.breaks[i] == ' ') || (!gaps[i] && format.breaks[i] == '-'))
                    match.cost += gapPenalty;
                else if (gaps[i] && format.breaks[i] == '.')
                    match.cost += gapPenalty / 2; // a format that foresees the gap explains it better
            }
        }
        const int free = FreePositions(format.mask);
        fitting.push_back({free, rank, std::move(match)});
    }
    if (fitting.empty())
        return std::nullopt;
    // A format that pins every position says more than one with free positions, even
    // when it has to correct a symbol or two; then lower cost, then the earlier country.
    std::stable_sort(fitting.begin(), fitting.end(), [](const Candidate& a, const Candidate& b) {
        if (a.free != b.free)
            return a.free < b.free;
        // Nearly equal costs count as equal, so rounding in the sums does not override the
        // caller's country order.
        if (std::abs(a.match.cost - b.match.cost) > 1e-4f)
            return a.match.cost < b.match.cost;
        return a.rank < b.rank;
    });
    FormatMatch best = fitting.front().match;
    best.margin = 1.f;
    // Fits that spell the same text for another country do not make the reading doubtful, so they
    // are passed over, as are masks with more free positions. With costs of 0.02 and 0.05 the
    // margin is 0.03; without a rival it stays 1.
    for (std::size_t i = 1; i < fitting.size(); ++i)
        if (fitting[i].free == fitting.front().free && fitting[i].match.text != best.text) {
            best.margin = fitting[i].match.cost - best.cost;
            break;
        }
    return best;
}
// A character outside plateSymbols, or a text no mask fits, comes back unchanged with country
// Other, an empty mask and margin 0.
FormatMatch ClassifyText(const std::string& text, const std::vector<PlateCountry>& allowed, PlateRows rows)
{
    std::vector<SymbolScores> glyphs;
    for (char c : text) {
        SymbolScores s;
        s.fill(0.f);
        const auto pos = plateSymbols.find(c);
        if (pos == std::string_view::npos)
            return {text, PlateCountry::Other, RussianNumberType::Unknown, 0.f, {}, 0.f};
        s[pos] = 1.f;
        glyphs.push_back(s);
    }
    // With scores of 1 and 0 and no loss allowed, a mask fits only if it admits the text exactly
    // as written, so a match never alters it and its margin is 1.
    auto match = MatchFormat(glyphs, allowed, {}, 0.f, rows);
    if (!match)
        return {text, PlateCountry::Other, RussianNumberType::Unknown, 0.f, {}, 0.f};
    return *match;
}

} // namespace VimoraNumbers::Internal
