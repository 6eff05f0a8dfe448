#include "Plates/PlateReader.h"

#include <algorithm>
#include <cmath>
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

// Confidence that the best symbol is right, from how well it matches and how far the
// runner-up trails. Measured on generated glyphs: clean reads score about 0.85 with a
// margin over 0.1; confusions sit below 0.7 or within a few hundredths.
float GlyphConfidence(const SymbolScores& scores, int chosen, char maskKind)
{
    float runnerUp = -1;
    for (int s = 0; s < symbolCount; ++s)
        if (s != chosen && MaskAllows(maskKind, s))
            runnerUp = std::max(runnerUp, scores[s]);
    const float match = std::clamp((scores[chosen] - 0.45f) / 0.4f, 0.f, 1.f);
    const float margin = std::clamp((scores[chosen] - runnerUp) / 0.08f, 0.f, 1.f);
    return match * (0.35f + 0.65f * margin);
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
    return *longest;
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
    std::vector<int> heights;
    for (const auto& b : row)
        heights.push_back(b.box.height);
    const int h = Median(heights);
    for (std::size_t i = 0; i + 1 < row.size();) {
        const cv::Rect& a = row[i].box;
        const cv::Rect& b = row[i + 1].box;
        const cv::Rect both = a | b;
        const int gap = b.x - (a.x + a.width);
        if (gap <= 0.12 * h && both.width <= 1.25 * h && bestOf(both) > std::max(bestOf(a), bestOf(b)) + 0.02f) {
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
        if (box.width > box.height * 1.1) {
            // Wide: one broad letter (W, M) or characters run together. Cut into pieces of
            // about a character's width at the thinnest columns, and keep the cut only
            // when the pieces look more like characters than the whole does.
            const int pieces = std::max(2, static_cast<int>(std::lround(box.width / (0.6 * box.height))));
            const cv::Mat ink = labels(box) == i;
            cv::reduce(ink, columnInk, 0, cv::REDUCE_SUM, CV_32S);
            std::vector<Blob> cut;
            int start = 0;
            for (int p = 1; p <= pieces; ++p) {
                int end = box.width;
                if (p < pieces) {
                    const int expected = box.width * p / pieces, reach = std::max(1, box.height / 5);
                    end = expected;
                    for (int x = std::max(start + 1, expected - reach); x <= std::min(box.width - 1, expected + reach);
                         ++x)
                        if (columnInk.at<int>(0, x) < columnInk.at<int>(0, end))
                            end = x;
                }
                if (end > start)
                    cut.push_back({{box.x + start, box.y, end - start, box.height}, 0});
                start = end;
            }
            const auto& classifier = CharacterClassifier::Instance();
            const auto bestOf = [](const SymbolScores& s) { return *std::max_element(s.begin(), s.end()); };
            float piecesScore = 0;
            for (const auto& b : cut)
                piecesScore += bestOf(classifier.Classify(binary(b.box))) / static_cast<float>(cut.size());
            const float wholeScore = box.width > box.height * 1.8 ? -1.f : bestOf(classifier.Classify(ink));
            if (piecesScore > wholeScore + 0.03f)
                blobs.insert(blobs.end(), cut.begin(), cut.end());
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

    const auto& classifier = CharacterClassifier::Instance();
    std::vector<SymbolScores> scores;
    for (const auto& b : row) {
        if (b.label > 0)
            glyph = (labels(b.box) == b.label);
        else
            glyph = binary(b.box).clone();
        scores.push_back(classifier.Classify(glyph));
    }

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
    // The plate is as sure as its least sure character; the format rules out the
    // look-alikes of the other kind (O and 0, B and 8), so they are no rivals.
    float confidence = 1.f;
    for (std::size_t i = 0; i < scores.size(); ++i)
        confidence = std::min(confidence, GlyphConfidence(scores[i], chosen[i], match ? match->mask[i] : 'A'));
    // Two formats reading the glyphs differently at nearly the same cost: a guess.
    const float decisive = match ? std::clamp(match->margin / (2 * gapPenalty), 0.3f, 1.f) : 0.6f;
    // Formats with free positions accept nearly anything, a stray mark included.
    const float freePositions = match ? static_cast<float>(std::count(match->mask.begin(), match->mask.end(), 'A')) : 0;
    reading.reliability = confidence * decisive * (1.f - 0.05f * freePositions);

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
