/*
 * Finds plates by running a network over a shrunken, padded copy of the frame and decoding its
 * output maps into boxes in frame pixels. Find fills the input, runs the network and hands the
 * scale to Decode, which picks local score peaks and keeps the surest box of each overlapping
 * group. Buffers and the result list are members reused from call to call, so one instance cannot
 * serve two calls at once.
 */
#include "Plates/PlateFinder.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace VimoraNumbers::Internal {

namespace {

// Two peaks on one plate (a two-row plate's rows, a wide plate's halves): keep the surer.
constexpr float duplicateOverlap = 0.4f;

float IoU(const cv::Rect2f& a, const cv::Rect2f& b)
{
    // Boxes that do not meet have an empty intersection, and testing for it also avoids 0 / 0 when
    // both are empty.
    const float inter = (a & b).area();
    return inter > 0 ? inter / (a.area() + b.area() - inter) : 0.f;
}

} // namespace

PlateFinder::PlateFinder(const NetworkModel<FinderSettings>& model) : settings(model.settings), net(model.Instance())
{
    input.create(std::vector<int>{1, 1, settings.inputHeight, settings.inputWidth}, CV_32F);
    candidates.reserve(maxCandidates);
}

// The returned list is the member itself, cleared by the next call; copy what must outlive it.
const std::vector<PlateCandidate>& PlateFinder::Find(const cv::Mat& grey)
{
    candidates.clear();
    if (grey.empty())
        return candidates;
    // Letterboxed at the top-left corner, as the network was trained.
    const double scale = std::min(static_cast<double>(settings.inputWidth) / grey.cols,
                                  static_cast<double>(settings.inputHeight) / grey.rows);
    // Rounding could overshoot the input by a pixel or bring a very thin frame to zero, hence the
    // clamps.
    const cv::Size size(std::clamp(static_cast<int>(std::lround(grey.cols * scale)), 1, settings.inputWidth),
                        std::clamp(static_cast<int>(std::lround(grey.rows * scale)), 1, settings.inputHeight));
    // A view over the network's input, not a copy: writing the window and the padding through it
    // fills the blob directly.
    cv::Mat plane(settings.inputHeight, settings.inputWidth, CV_32F, input.ptr<float>());
    cv::resize(grey, shrunk, size, 0, 0, cv::INTER_AREA);
    cv::Mat window = plane(cv::Rect({0, 0}, size));
    shrunk.convertTo(window, CV_32F, 1.0 / 255);
    // Only what the frame leaves uncovered is padding.
    plane(cv::Rect(size.width, 0, settings.inputWidth - size.width, size.height)).setTo(settings.padValue);
    plane(cv::Rect(0, size.height, settings.inputWidth, settings.inputHeight - size.height)).setTo(settings.padValue);

    net.setInput(input);
    net.forward(outputs);
    Decode(scale, grey.size());
    return candidates;
}

void PlateFinder::Decode(double scale, cv::Size frame)
{
    const cv::Mat& maps = outputs.front();
    // Six channels are read below; an output of another shape yields no candidates.
    if (maps.dims != 4 || maps.size[1] < 6)
        return;
    const int rows = maps.size[2], cols = maps.size[3];
    const auto channel = [&](int c) { return cv::Mat(rows, cols, CV_32F, const_cast<float*>(maps.ptr<float>(0, c))); };
    const cv::Mat single = channel(0), twoRow = channel(1), dx = channel(2), dy = channel(3), logW = channel(4),
                  logH = channel(5);
    cv::max(single, twoRow, scores);
    // An empty kernel means 3x3, so a cell survives only if none of its eight neighbours scores
    // higher. Equal neighbours all pass and are left to the overlap test.
    cv::dilate(scores, peaks, cv::Mat());

    found.clear();
    for (int r = 0; r < rows; ++r) {
        const float* s = scores.ptr<float>(r);
        const float* p = peaks.ptr<float>(r);
        for (int c = 0; c < cols; ++c)
            if (s[c] >= settings.scoreThreshold && s[c] >= p[c])
                found.push_back({s[c], r, c});
    }
    // Surest first, so the overlap test drops the weaker box and the cap on candidates cuts off
    // the least sure.
    std::sort(found.begin(), found.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });

    const cv::Rect2f picture(0.f, 0.f, static_cast<float>(frame.width), static_cast<float>(frame.height));
    const float stride = static_cast<float>(settings.stride);
    for (const auto& peak : found) {
        if (candidates.size() == maxCandidates)
            break;
        // The offset places the centre within its cell: with a stride of 8, column 10 and offset
        // 0.5 give x = 84 in the network's input.
        const float cx = (peak.col + std::clamp(dx.at<float>(peak.row, peak.col), 0.f, 1.f)) * stride;
        const float cy = (peak.row + std::clamp(dy.at<float>(peak.row, peak.col), 0.f, 1.f)) * stride;
        // Sizes are logarithms; bounded so that a wild output cannot overflow.
        const float w = std::exp(std::clamp(logW.at<float>(peak.row, peak.col), 0.f, 9.f));
        const float h = std::exp(std::clamp(logH.at<float>(peak.row, peak.col), 0.f, 9.f));
        const float inverse = static_cast<float>(1.0 / scale);
        // Padding lies only to the right and below, so dividing by the scale is enough to return
        // to frame pixels; the intersection then clips the box to the frame.
        const cv::Rect2f box =
            cv::Rect2f((cx - w / 2) * inverse, (cy - h / 2) * inverse, w * inverse, h * inverse) & picture;
        if (box.width < 2 || box.height < 2)
            continue;
        const bool duplicate = std::any_of(candidates.begin(), candidates.end(),
                                           [&](const PlateCandidate& c) { return IoU(c.box, box) > duplicateOverlap; });
        if (duplicate)
            continue;
        candidates.push_back(
            {box, peak.score, twoRow.at<float>(peak.row, peak.col) > single.at<float>(peak.row, peak.col)});
    }
}

} // namespace VimoraNumbers::Internal
