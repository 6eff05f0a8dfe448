#include "Plates/PlateReader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "Plates/CharacterClassifier.h"
#include "Plates/PlateFormats.h"

namespace VimoraNumbers::Internal {

namespace {

// Crops taller than this are shrunk before reading; characters stay well resolved.
constexpr int maxReadHeight = 120;
constexpr int minReadHeight = 72;

int Median(std::vector<int> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Chance that the chosen symbol is right, from how far the runner-up trails: on damaged
// glyphs held out from training a lead under 0.1 is right about half the time, one over
// 0.3 in 99 cases of 100; on plates, stray marks and wrong symbols lead by less than 0.06
// and right symbols by 0.2 and more. Damped when the glyph looks like no symbol at all.
float GlyphConfidence(const SymbolScores& scores, int chosen, char maskKind)
{
    float runnerUp = -1;
    for (int s = 0; s < symbolCount; ++s)
        if (s != chosen && MaskAllows(maskKind, s))
            runnerUp = std::max(runnerUp, scores[s]);
    const float lead = scores[chosen] - runnerUp;
    const float right = 1.f / (1.f + std::exp(1.7f - 26.f * lead));
    const float likeASymbol = std::clamp((scores[chosen] - 0.1f) / 0.3f, 0.f, 1.f);
    // The format may force a symbol the glyph does not look like best ("O" where it saw
    // "0"): the look-alike of the other kind is then no rival, but the glyph still
    // disagrees with the reading.
    const float overruled = *std::max_element(scores.begin(), scores.end()) - scores[chosen];
    return right * likeASymbol * std::exp(-overruled / 0.08f);
}

// Most plate faces print "0" as wide as the other digits and "O" wider; shape alone
// hardly tells them apart once the classifier has learnt faces of many widths.
void WeighZeroAgainstO(const std::vector<int>& widths, std::vector<SymbolScores>& scores)
{
    constexpr int zero = 0, letterO = 24; // indices in plateSymbols
    constexpr float nudge = 0.12f;        // the classifier leans to "O" by up to 0.1 on a true "0"
    std::vector<int> digitWidths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const auto& s = scores[i];
        const int best = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
        if (best >= 2 && best <= 9) // neither 0 nor the narrow 1
            digitWidths.push_back(widths[i]);
    }
    if (digitWidths.size() < 2)
        return;
    const double digitWidth = Median(digitWidths);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto& s = scores[i];
        if (std::abs(s[zero] - s[letterO]) > 0.15f)
            continue;
        const float best = *std::max_element(s.begin(), s.end());
        if (std::max(s[zero], s[letterO]) < best - 0.05f)
            continue;
        const double ratio = widths[i] / digitWidth;
        const float towardsZero = static_cast<float>(std::clamp((1.1 - ratio) / 0.04, -1.0, 1.0)) * nudge;
        s[zero] += std::max(0.f, towardsZero);
        s[letterO] += std::max(0.f, -towardsZero);
    }
}

} // namespace

PlateReader::PlateReader(std::vector<PlateCountry> allowed) : countries(std::move(allowed))
{
    CharacterClassifier::Instance(); // build the templates now, not on the first frame
}

std::optional<PlateReading> PlateReader::Read(const cv::Mat& grey, const cv::Rect& candidate)
{
    if (grey.empty() || candidate.width <= 0 || candidate.height <= 0)
        return std::nullopt;
    // Room around the candidate: the finder's box may cut characters off.
    const cv::Rect area = cv::Rect(candidate.x - candidate.width / 6, candidate.y - candidate.height / 2,
                                   candidate.width + candidate.width / 3, candidate.height * 2) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
    if (area.height < minCharacterHeight || area.width < minCharacterHeight * 2)
        return std::nullopt;
    // Read at a working size: large crops shrink, small ones grow so that thresholding
    // keeps the strokes of small characters whole.
    double scale = 1.0;
    if (area.height > maxReadHeight)
        scale = static_cast<double>(maxReadHeight) / area.height;
    else if (area.height < minReadHeight)
        scale = static_cast<double>(minReadHeight) / area.height;
    if (scale < 1.0)
        cv::resize(grey(area), work, {}, scale, scale, cv::INTER_AREA);
    else if (scale > 1.0)
        cv::resize(grey(area), work, {}, scale, scale, cv::INTER_CUBIC);
    else
        grey(area).copyTo(work);

    // The candidate itself is mostly plate: its grey levels split ink from background.
    const cv::Rect inner =
        cv::Rect(static_cast<int>((candidate.x - area.x) * scale), static_cast<int>((candidate.y - area.y) * scale),
                 static_cast<int>(candidate.width * scale), static_cast<int>(candidate.height * scale)) &
        cv::Rect(0, 0, work.cols, work.rows);
    const double split =
        inner.area() > 0 ? cv::threshold(work(inner), binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU) : -1;
    // Ways to read, cheapest and most common first; stop at a sure reading.
    struct Attempt {
        bool darkText, global, allStrokes;
    };
    static constexpr Attempt attempts[] = {{true, true, false},  {true, true, true},    {true, false, false},
                                           {false, true, false}, {false, false, false}, {true, false, true}};
    std::optional<PlateReading> best;
    for (const auto& a : attempts) {
        if (a.global && split < 0)
            continue;
        auto reading = ReadPolarity(work, a.darkText, a.global ? split : -1, a.allStrokes);
        if (reading && (!best || reading->reliability > best->reliability))
            best = std::move(reading);
        if (best && best->reliability > 0.6f)
            break;
    }
    if (!best)
        return std::nullopt;
    for (auto& p : best->corners) {
        p.x = static_cast<float>(p.x / scale + area.x);
        p.y = static_cast<float>(p.y / scale + area.y);
    }
    best->rect = cv::boundingRect(std::vector<cv::Point2f>(best->corners.begin(), best->corners.end())) &
                 cv::Rect(0, 0, grey.cols, grey.rows);
    return best;
}

std::vector<PlateReader::Blob> PlateReader::CharacterRow(const std::vector<Blob>& blobs) const
{
    // The row is the largest set of blobs of about one height whose centres lie on one line.
    std::vector<Blob> bestRow;
    for (const auto& seed : blobs) {
        const double h = seed.box.height;
        std::vector<Blob> row;
        for (const auto& b : blobs)
            if (b.box.height >= 0.7 * h && b.box.height <= 1.3 * h &&
                std::abs((b.box.y + b.box.height / 2.0) - (seed.box.y + h / 2.0)) < 0.45 * h)
                row.push_back(b);
        if (row.size() > bestRow.size() ||
            (row.size() == bestRow.size() && !row.empty() && row[0].box.height > bestRow[0].box.height))
            bestRow = std::move(row);
    }
    if (bestRow.size() < static_cast<std::size_t>(minCharacters))
        return {};
    std::sort(bestRow.begin(), bestRow.end(), [](const Blob& a, const Blob& b) { return a.box.x < b.box.x; });
    // Blobs one above another (broken strokes) or overlapping are not two characters.
    std::vector<Blob> merged;
    for (const auto& b : bestRow) {
        if (!merged.empty()) {
            auto& last = merged.back();
            const int overlap =
                std::min(last.box.x + last.box.width, b.box.x + b.box.width) - std::max(last.box.x, b.box.x);
            if (overlap > 0.6 * std::min(last.box.width, b.box.width)) {
                last.box |= b.box;
                last.label = 0;
                continue;
            }
        }
        merged.push_back(b);
    }
    // Cut at the widest gap when it clearly separates stray blobs from the plate.
    std::vector<int> heights;
    for (const auto& b : merged)
        heights.push_back(b.box.height);
    const int h = Median(heights);
    std::vector<std::vector<Blob>> runs(1);
    for (const auto& b : merged) {
        if (!runs.back().empty()) {
            const auto& prev = runs.back().back().box;
            if (b.box.x - (prev.x + prev.width) > 1.6 * h)
                runs.emplace_back();
        }
        runs.back().push_back(b);
    }
    auto longest =
        std::max_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // A plate's side edge left at an end of the row is a thin bar reaching past its
    // neighbour above or below; a printed 1 or I stands level with the characters.
    const auto edge = [&](const cv::Rect& r, const cv::Rect& neighbour) {
        const double above = neighbour.y - r.y, below = (r.y + r.height) - (neighbour.y + neighbour.height);
        return r.width < 0.3 * h && (std::max(above, below) > 0.25 * h || std::min(above, below) > 0.08 * h);
    };
    auto& row = *longest;
    while (row.size() > static_cast<std::size_t>(minCharacters) && edge(row.back().box, row[row.size() - 2].box))
        row.pop_back();
    while (row.size() > static_cast<std::size_t>(minCharacters) && edge(row.front().box, row[1].box))
        row.erase(row.begin());
    return row;
}

void PlateReader::MergeBrokenGlyphs(std::vector<Blob>& row)
{
    // Thin joins lost in thresholding split one letter (K, W, X) into strokes that look
    // like characters of their own. Neighbours close together whose union looks more
    // like a character than each of them does are one character.
    if (row.size() < 2)
        return;
    const auto& classifier = CharacterClassifier::Instance();
    const auto bestOf = [&](const cv::Rect& r) {
        const auto scores = classifier.Classify(binary(r));
        return *std::max_element(scores.begin(), scores.end());
    };
    const auto leadOf = [&](const cv::Rect& r) {
        auto scores = classifier.Classify(binary(r));
        std::partial_sort(scores.begin(), scores.begin() + 2, scores.end(), std::greater<>());
        return scores[0] - scores[1];
    };
    std::vector<int> heights;
    for (const auto& b : row)
        heights.push_back(b.box.height);
    const int h = Median(heights);
    for (std::size_t i = 0; i + 1 < row.size();) {
        const cv::Rect& a = row[i].box;
        const cv::Rect& b = row[i + 1].box;
        const cv::Rect both = a | b;
        const int gap = b.x - (a.x + a.width);
        // Pieces cut from one wide blob were already judged better apart.
        const bool separate = row[i].label > 0 && row[i + 1].label > 0;
        // Two letters side by side also make some broad letter (V and F a W), only a
        // poor one: the union must be a clear symbol.
        if (separate && gap <= 0.12 * h && both.width <= 1.25 * h &&
            bestOf(both) > std::max(bestOf(a), bestOf(b)) + 0.1f && leadOf(both) > 0.2f) {
            row[i] = {both, 0};
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            continue; // the union may take in a third stroke
        }
        ++i;
    }
}

std::optional<PlateReading> PlateReader::ReadPolarity(const cv::Mat& crop, bool darkText, double split, bool allStrokes)
{
    if (split >= 0) {
        cv::threshold(crop, binary, split, 255, darkText ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
    } else {
        const int block = std::max(11, (crop.rows / 2) | 1);
        cv::adaptiveThreshold(crop, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                              darkText ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY, block, 12);
    }
    // Plate borders and separators are long thin strokes; characters touching
    // them would be lost with them, so take the strokes out first.
    const cv::Mat vertical = cv::getStructuringElement(cv::MORPH_RECT, {1, std::max(3, crop.rows * 9 / 20)});
    cv::morphologyEx(binary, lines, cv::MORPH_OPEN, vertical);
    // Only thin strokes unless asked: a broad dark band (a country strip) is better
    // dropped whole later, but a dark car body beside the plate can swallow a character.
    const cv::Mat broad = cv::getStructuringElement(cv::MORPH_RECT, {std::max(3, crop.rows / 8), 1});
    if (!allStrokes) {
        cv::morphologyEx(lines, wide, cv::MORPH_OPEN, broad);
        lines -= wide;
    }
    binary -= lines;
    // The plate's top and bottom edges are long level strokes; small characters touching
    // them (the region digits of Russian plates) would be lost with them.
    const cv::Mat level =
        cv::getStructuringElement(cv::MORPH_RECT, {std::max({3, crop.rows * 4 / 5, crop.cols / 2}), 1});
    cv::morphologyEx(binary, lines, cv::MORPH_OPEN, level);
    binary -= lines;
    const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    std::vector<Blob> blobs;
    const int minHeight = std::max(minCharacterHeight, crop.rows / 6);
    for (int i = 1; i < count; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (box.height < minHeight || box.height > crop.rows * 0.9)
            continue;
        if (box.width > box.height * 2.5 || area < box.area() * 0.12 || area > box.area() * 0.95)
            continue;
        // Broad: as wide as a W, or two letters joined by their serifs.
        const bool broad = box.width > box.height * 0.85 && box.width <= box.height * 1.1;
        if (box.width > box.height * 1.1 || broad) {
            // Wide: one broad letter (W, M) or characters run together. Cut into pieces of
            // about a character's width at the thinnest columns, and keep the cut only
            // when the pieces look more like characters than the whole does.
            const int around = std::max(2, static_cast<int>(std::lround(box.width / (0.6 * box.height))));
            const cv::Mat ink = labels(box) == i;
            cv::reduce(ink, columnInk, 0, cv::REDUCE_SUM, CV_32S);
            const auto& classifier = CharacterClassifier::Instance();
            // How clearly a glyph is one symbol: its score and its lead over the runner-up.
            const auto bestOf = [](SymbolScores s) {
                std::partial_sort(s.begin(), s.begin() + 2, s.end(), std::greater<>());
                return s[0] + std::min(s[0] - s[1], 0.3f);
            };
            // Pieces of columns from..to, cut at the thinnest columns near even spacing and
            // tight around their own ink, as the classifier learnt glyphs.
            const auto cutInto = [&](int from, int to, int pieces) {
                std::vector<Blob> cut;
                int start = from;
                for (int p = 1; p <= pieces; ++p) {
                    int end = to;
                    if (p < pieces) {
                        const int expected = from + (to - from) * p / pieces, reach = std::max(1, box.height / 5);
                        end = expected;
                        for (int x = std::max(start + 1, expected - reach); x <= std::min(to - 1, expected + reach);
                             ++x)
                            if (columnInk.at<int>(0, x) < columnInk.at<int>(0, end))
                                end = x;
                    }
                    if (end > start) {
                        const cv::Rect piece(start, 0, end - start, box.height);
                        const cv::Rect inked = cv::boundingRect(ink(piece));
                        if (inked.height >= box.height / 2)
                            cut.push_back({inked + piece.tl() + box.tl(), 0});
                    }
                    start = end;
                }
                return cut;
            };
            const auto scoreOf = [&](const std::vector<Blob>& cut, int pieces) {
                float score = 0;
                for (const auto& b : cut)
                    score += bestOf(classifier.Classify(binary(b.box))) / static_cast<float>(pieces);
                return score;
            };
            // The guess of the count from the width is rough (serifs join letters, "1" is
            // narrow): try one piece fewer and more too, keep the count whose pieces look most
            // like characters.
            std::vector<Blob> bestCut;
            float piecesScore = -1;
            for (int pieces = std::max(2, around - 1); pieces <= (broad ? 2 : around + 1); ++pieces) {
                auto cut = cutInto(0, box.width, pieces);
                if (cut.size() < 2)
                    continue;
                if (const float score = scoreOf(cut, pieces); score > piecesScore) {
                    piecesScore = score;
                    bestCut = std::move(cut);
                }
            }
            // Even spacing misplaces cuts when widths differ and serifs join letters: a broad
            // piece may still be two; try each cut near its middle.
            if (!broad) {
                for (std::size_t k = 0; k < bestCut.size(); ++k) {
                    const cv::Rect r = bestCut[k].box;
                    if (r.width <= r.height * 0.85)
                        continue;
                    float bestHalves = scoreOf({bestCut[k]}, 1) + 0.1f;
                    std::vector<Blob> halves;
                    for (int x = r.x + r.width * 3 / 10; x <= r.x + r.width * 7 / 10; ++x) {
                        std::vector<Blob> two;
                        for (const cv::Rect side :
                             {cv::Rect(r.x, r.y, x - r.x, r.height), cv::Rect(x, r.y, r.x + r.width - x, r.height)}) {
                            const cv::Rect inked = cv::boundingRect(ink(side - box.tl()));
                            if (inked.height >= box.height / 2)
                                two.push_back({inked + side.tl(), 0});
                        }
                        if (two.size() == 2)
                            if (const float score = scoreOf(two, 2); score > bestHalves) {
                                bestHalves = score;
                                halves = std::move(two);
                            }
                    }
                    if (!halves.empty()) {
                        bestCut[k] = halves[0];
                        bestCut.insert(bestCut.begin() + static_cast<std::ptrdiff_t>(k) + 1, halves[1]);
                        ++k;
                    }
                }
            }
            const float wholeScore = box.width > box.height * 1.8 ? -1.f : bestOf(classifier.Classify(ink));
            if (piecesScore > wholeScore + (broad ? 0.1f : 0.03f))
                blobs.insert(blobs.end(), bestCut.begin(), bestCut.end());
            else
                blobs.push_back({box, i});
            continue;
        }
        blobs.push_back({box, i});
    }
    auto row = CharacterRow(blobs);
    MergeBrokenGlyphs(row);
    if (row.size() < static_cast<std::size_t>(minCharacters) || row.size() > static_cast<std::size_t>(maxCharacters))
        return std::nullopt;

    return Interpret(row);
}

PlateReading PlateReader::Interpret(const std::vector<Blob>& row)
{
    const auto& classifier = CharacterClassifier::Instance();
    std::vector<SymbolScores> scores;
    std::vector<int> widths;
    for (const auto& b : row) {
        widths.push_back(b.box.width);
        if (b.label > 0)
            glyph = (labels(b.box) == b.label);
        else
            glyph = binary(b.box).clone();
        scores.push_back(classifier.Classify(glyph));
    }
    WeighZeroAgainstO(widths, scores);

    // Wide gaps between neighbours mark the groups a plate prints; a narrow "1" widens
    // the gaps beside it but not the distance between centres.
    std::vector<bool> gaps;
    {
        std::vector<int> pitches, heights;
        for (std::size_t i = 0; i < row.size(); ++i) {
            heights.push_back(row[i].box.height);
            if (i > 0)
                pitches.push_back((row[i].box.x + row[i].box.width / 2) -
                                  (row[i - 1].box.x + row[i - 1].box.width / 2));
        }
        const double pitch = Median(pitches), height = Median(heights);
        for (std::size_t i = 1; i < row.size(); ++i) {
            const auto& a = row[i - 1].box;
            const auto& b = row[i].box;
            const double gap = b.x - (a.x + a.width);
            const double centres = (b.x + b.width / 2.0) - (a.x + a.width / 2.0);
            gaps.push_back(gap > 0.2 * height && centres > 1.2 * pitch);
        }
    }
    PlateReading reading;
    const auto match = MatchFormat(scores, countries, gaps);
    std::vector<int> chosen;
    if (match) {
        reading.text = match->text;
        reading.country = match->country;
        reading.type = match->type;
        for (char c : match->text)
            chosen.push_back(static_cast<int>(plateSymbols.find(c)));
    } else {
        for (const auto& s : scores) {
            const int best = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
            chosen.push_back(best);
            reading.text += plateSymbols[best];
        }
    }
    // Every character must be right; the format rules out the look-alikes of the other
    // kind (O and 0, B and 8) as rivals, though not without cost (see GlyphConfidence).
    float confidence = 1.f;
    for (std::size_t i = 0; i < scores.size(); ++i)
        confidence *= GlyphConfidence(scores[i], chosen[i], match ? match->mask[i] : 'A');
    // Two formats reading the glyphs differently at nearly the same cost: a guess.
    const float decisive = match ? std::clamp(match->margin / (2 * gapPenalty), 0.3f, 1.f) : 0.6f;
    // Formats with free positions accept nearly anything, a stray mark included.
    const float freePositions = match ? static_cast<float>(std::count(match->mask.begin(), match->mask.end(), 'A')) : 0;
    // Glyphs that look alike read as a letter here and a digit there: one of them is wrong.
    const float consistent = match ? std::pow(0.4f, static_cast<float>(match->contradictions)) : 1.f;
    reading.reliability = confidence * decisive * consistent * std::max(0.f, 1.f - 0.1f * freePositions);
    // A row of mostly plain bars is a frame, bolts or a grille, not a plate; left sure, it
    // would win over the plate's own reading near it.
    const auto bars =
        std::count_if(reading.text.begin(), reading.text.end(), [](char c) { return c == 'I' || c == '1'; });
    if (2 * bars >= static_cast<std::ptrdiff_t>(reading.text.size()))
        reading.reliability *= 0.2f;

    // Plate outline from the character row: characters fill about 62% of the height.
    std::vector<int> heights;
    std::vector<cv::Point2f> tops, bottoms;
    for (const auto& b : row)
        heights.push_back(b.box.height);
    const float h = static_cast<float>(Median(heights));
    const auto& first = row.front().box;
    const auto& last = row.back().box;
    const float slope = row.size() > 1 ? ((last.y + last.height / 2.f) - (first.y + first.height / 2.f)) /
                                             std::max(1.f, static_cast<float>(last.x - first.x))
                                       : 0.f;
    const float margin = 0.45f * h, half = h / 0.62f / 2;
    const float x0 = first.x - margin, x1 = last.x + last.width + margin;
    const float yc0 = first.y + first.height / 2.f - slope * margin;
    const float yc1 = yc0 + slope * (x1 - x0);
    reading.corners = {cv::Point2f(x0, yc0 - half), cv::Point2f(x1, yc1 - half), cv::Point2f(x1, yc1 + half),
                       cv::Point2f(x0, yc0 + half)};
    return reading;
}

} // namespace VimoraNumbers::Internal
