/*
 * Reads the characters of one plate candidate with a neural network and settles them against the
 * known plate formats. Read samples the widened box into a fixed-size input, runs the network,
 * decodes its output into characters with scores and lets MatchFormat choose text, country and
 * type; reliability and corners are added last. The input buffer, the outputs and the network are
 * reused from call to call, so one instance can serve only one Read at a time.
 */
#include "Plates/PlateReader.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Plates/CtcDecoding.h"
#include "Plates/PlateFormats.h"
#include "Plates/PlateOutline.h"

namespace VimoraNumbers::Internal {

namespace {

// A two-row plate is cut into an upper and a lower part, each this share of its height.
constexpr float rowShare = 0.55f;

// How much of a character's likelihood a format may give up to make it fit.
constexpr float maxFormatLoss = 0.25f;

} // namespace

// The two-row test uses countries because allowed has already been moved from, so countries must
// be declared before twoRowsMustFit. The check for an empty list is needed since all_of is true
// for one, and an empty list allows every country.
PlateReader::PlateReader(const NetworkModel<ReaderSettings>& model, std::vector<PlateCountry> allowed)
    : settings(model.settings), countries(std::move(allowed)),
      twoRowsMustFit(!countries.empty() && std::all_of(countries.begin(), countries.end(), HasTellingFormat)),
      net(model.Instance())
{
    input.create(std::vector<int>{1, 1, settings.inputHeight, settings.inputWidth}, CV_32F);
}

// Adds 6% of the width at each side and 12% of the height above and below: a 100 by 20 box at (50,
// 40) becomes 112 by 24.8 at (44, 37.6). The result is not clipped to the frame.
cv::Rect2f PlateReader::CropRegion(const cv::Rect2f& plate)
{
    return {plate.x - 0.06f * plate.width, plate.y - 0.12f * plate.height, plate.width * 1.12f, plate.height * 1.24f};
}

void PlateReader::Sample(const cv::Mat& grey, cv::Rect2f region, int column, int width)
{
    // A view of the input buffer, not a copy: the sampled columns land directly in what the
    // network is given.
    cv::Mat plane(settings.inputHeight, settings.inputWidth, CV_32F, input.ptr<float>());
    sampler.Sample(grey, region, plane(cv::Rect(column, 0, width, settings.inputHeight)));
}

std::optional<PlateReading> PlateReader::Read(const cv::Mat& grey, const PlateCandidate& candidate)
{
    if (grey.empty() || candidate.box.width < 2 || candidate.box.height < 2)
        return std::nullopt;
    const cv::Rect2f region = CropRegion(candidate.box);
    // The two rows are laid side by side, so the network reads them as a single line. At 0.55 of
    // the height each they overlap: a region 40 high gives 0 to 22 and 18 to 40, which tolerates
    // an inexact split.
    if (candidate.doubleLine) {
        const float rowHeight = region.height * rowShare;
        const int half = settings.inputWidth / 2;
        Sample(grey, {region.x, region.y, region.width, rowHeight}, 0, half);
        Sample(grey, {region.x, region.y + region.height - rowHeight, region.width, rowHeight}, half,
               settings.inputWidth - half);
    } else {
        Sample(grey, region, 0, settings.inputWidth);
    }
    net.setInput(input);
    net.forward(outputs);
    const cv::Mat& out = outputs.front();
    // The output has to divide into whole time steps of one value per class; otherwise the view
    // below would not match the data.
    if (out.total() == 0 || out.total() % settings.classSymbols.size() != 0)
        return std::nullopt;
    const int steps = static_cast<int>(out.total() / settings.classSymbols.size());
    // Wraps the network's output without copying, so it is good only until the next forward.
    const cv::Mat probabilities(steps, static_cast<int>(settings.classSymbols.size()), CV_32F,
                                const_cast<float*>(out.ptr<float>()));

    const auto characters = DecodeBestPath(probabilities, settings);
    if (characters.size() < static_cast<std::size_t>(minCharacters) ||
        characters.size() > static_cast<std::size_t>(maxCharacters))
        return std::nullopt;
    std::vector<SymbolScores> scores;
    for (const auto& c : characters)
        scores.push_back(c.scores);

    const auto match =
        MatchFormat(scores, countries, {}, maxFormatLoss, candidate.doubleLine ? PlateRows::Two : PlateRows::One);
    // When every allowed country has a telling format, two rows that fit none, or only a
    // catch-all, are rejected.
    if (candidate.doubleLine && twoRowsMustFit && (!match || IsCatchAll(match->mask)))
        return std::nullopt;
    PlateReading reading;
    if (match) {
        reading.text = match->text;
        reading.country = match->country;
        reading.type = match->type;
        reading.freePositions = FreePositions(match->mask);
    } else {
        for (const auto& c : characters)
            reading.text += plateSymbols[c.symbol];
        // One more than any mask of this length can leave free, so a reading without a format
        // ranks below even a catch-all: 7 against 6 for six characters.
        reading.freePositions = static_cast<int>(reading.text.size()) + 1;
    }
    // The model's own confidence in every character of the text, mapped to how often
    // readings that sure were right on real plates.
    float raw = 1.f;
    // Uses the scores of the final text, so a symbol the format corrected lowers the result: five
    // characters at 0.99 and one at 0.20 give about 0.19.
    for (std::size_t i = 0; i < characters.size(); ++i)
        raw *= characters[i].scores[plateSymbols.find(reading.text[i])];
    reading.reliability = settings.Reliability(raw);

    const auto& b = candidate.box;
    // The plate's own edges where they show: what its size is measured by.
    if (const auto outline = PlateOutline(grey, b))
        reading.corners = *outline;
    else
        reading.corners = {cv::Point2f(b.x, b.y), cv::Point2f(b.x + b.width, b.y),
                           cv::Point2f(b.x + b.width, b.y + b.height), cv::Point2f(b.x, b.y + b.height)};
    // Rounded outwards to whole pixels and clipped to the frame. It follows the finder's box, so
    // it can differ from the corners.
    reading.rect =
        cv::Rect(cv::Point(static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y))),
                 cv::Point(static_cast<int>(std::ceil(b.x + b.width)), static_cast<int>(std::ceil(b.y + b.height)))) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    reading.doubleLine = candidate.doubleLine;
    return reading;
}

} // namespace VimoraNumbers::Internal
