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

PlateReader::PlateReader(const NetworkModel<ReaderSettings>& model, std::vector<PlateCountry> allowed)
    : settings(model.settings), countries(std::move(allowed)), net(cv::dnn::readNetFromONNX(model.onnx))
{
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    input.create(std::vector<int>{1, 1, settings.inputHeight, settings.inputWidth}, CV_32F);
}

cv::Rect2f PlateReader::CropRegion(const cv::Rect2f& plate)
{
    return {plate.x - 0.06f * plate.width, plate.y - 0.12f * plate.height, plate.width * 1.12f, plate.height * 1.24f};
}

void PlateReader::Sample(const cv::Mat& grey, cv::Rect2f region, int column, int width)
{
    const int height = settings.inputHeight;
    cv::Mat source = grey;
    // Shrinking a lot: smooth a patch around the region first so that it does not alias.
    if (region.width > 2.f * width || region.height > 2.f * height) {
        const double sigma = 0.5 * (std::max(region.width / width, region.height / height) - 1.0);
        const int pad = static_cast<int>(std::ceil(3 * sigma)) + 2;
        const int x0 = std::max(0, static_cast<int>(std::floor(region.x)) - pad);
        const int y0 = std::max(0, static_cast<int>(std::floor(region.y)) - pad);
        const int x1 = std::min(grey.cols, static_cast<int>(std::ceil(region.x + region.width)) + pad);
        const int y1 = std::min(grey.rows, static_cast<int>(std::ceil(region.y + region.height)) + pad);
        if (x1 > x0 && y1 > y0) {
            cv::GaussianBlur(grey(cv::Rect(x0, y0, x1 - x0, y1 - y0)), blurred, cv::Size(), sigma);
            source = blurred;
            region.x -= static_cast<float>(x0);
            region.y -= static_cast<float>(y0);
        }
    }
    const double sx = width / static_cast<double>(region.width), sy = height / static_cast<double>(region.height);
    const cv::Matx23d toInput(sx, 0, -region.x * sx, 0, sy, -region.y * sy);
    cv::warpAffine(source, sampled, toInput, cv::Size(width, height), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat plane(height, settings.inputWidth, CV_32F, input.ptr<float>());
    cv::Mat window = plane(cv::Rect(column, 0, width, height));
    sampled.convertTo(window, CV_32F, 1.0 / 255);
}

std::optional<PlateReading> PlateReader::Read(const cv::Mat& grey, const PlateCandidate& candidate)
{
    if (grey.empty() || candidate.box.width < 2 || candidate.box.height < 2)
        return std::nullopt;
    const cv::Rect2f region = CropRegion(candidate.box);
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
    if (out.total() == 0 || out.total() % settings.classSymbols.size() != 0)
        return std::nullopt;
    const int steps = static_cast<int>(out.total() / settings.classSymbols.size());
    const cv::Mat probabilities(steps, static_cast<int>(settings.classSymbols.size()), CV_32F,
                                const_cast<float*>(out.ptr<float>()));

    const auto characters = DecodeBestPath(probabilities, settings);
    if (characters.size() < static_cast<std::size_t>(minCharacters) ||
        characters.size() > static_cast<std::size_t>(maxCharacters))
        return std::nullopt;
    std::vector<SymbolScores> scores;
    for (const auto& c : characters)
        scores.push_back(c.scores);

    PlateReading reading;
    if (const auto match = MatchFormat(scores, countries, {}, maxFormatLoss)) {
        reading.text = match->text;
        reading.country = match->country;
        reading.type = match->type;
        reading.freePositions = FreePositions(match->mask);
    } else {
        for (const auto& c : characters)
            reading.text += plateSymbols[c.symbol];
        reading.freePositions = static_cast<int>(reading.text.size()) + 1;
    }
    // The model's own confidence in every character of the text, mapped to how often
    // readings that sure were right on real plates.
    float raw = 1.f;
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
    reading.rect =
        cv::Rect(cv::Point(static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y))),
                 cv::Point(static_cast<int>(std::ceil(b.x + b.width)), static_cast<int>(std::ceil(b.y + b.height)))) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    reading.doubleLine = candidate.doubleLine;
    return reading;
}

} // namespace VimoraNumbers::Internal
