#include "Plates/PlateOutline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VimoraNumbers::Internal {

namespace {

// How far past and inside each end of the box an edge is looked for, as a share of the box's
// extent: the finder's widths are off by up to about that much.
constexpr float reach = 0.15f;
// The rows that show the sides: the middle of the box, inside the plate whatever its margins.
constexpr float sideRows = 0.3f;
// The columns that show the top and bottom: the plate's width less its ends.
constexpr float endColumns = 0.1f;
// An edge counts when it is this share of the strongest (the characters' strokes): a dark
// band on a dark body (the EU strip) still shows, and so does a thin border on a light one.
constexpr float strongShare = 0.1f;
// ... and well above the noise, taken from the quietest quarter of the profile.
constexpr float aboveNoise = 4.f;
// ... and at least this many grey levels on every line it crosses.
constexpr float leastStep = 3.f;
constexpr float leastWidth = 12.f; // pixels: smaller plates have no sides to find

// profile[i]: how strongly and consistently the picture changes across line i. The outermost
// strong edge from each end towards the middle, refined to a fraction of a pixel.
struct Ends {
    float first = 0, last = 0;
};
std::optional<Ends> OutermostEdges(const std::vector<float>& profile, int lines, int firstInner, int lastInner)
{
    const int n = static_cast<int>(profile.size());
    if (n < 5)
        return std::nullopt;
    std::vector<float> sorted(profile);
    std::nth_element(sorted.begin(), sorted.begin() + n / 4, sorted.end());
    const float strongest = *std::max_element(profile.begin(), profile.end());
    const float least = std::max({strongShare * strongest, aboveNoise * sorted[n / 4], leastStep * lines});
    const auto peak = [&](int i) {
        const float a = profile[i - 1], b = profile[i], c = profile[i + 1];
        const float curve = a - 2 * b + c;
        return i + (curve < 0 ? std::clamp(0.5f * (a - c) / curve, -0.5f, 0.5f) : 0.f);
    };
    std::optional<float> first, last;
    for (int i = 1; i + 1 < n && i <= firstInner; ++i)
        if (profile[i] >= least) {
            while (i + 2 < n && profile[i + 1] > profile[i])
                ++i;
            first = peak(i);
            break;
        }
    for (int i = n - 2; i >= 1 && i >= lastInner; --i)
        if (profile[i] >= least) {
            while (i > 1 && profile[i - 1] > profile[i])
                --i;
            last = peak(i);
            break;
        }
    if (!first || !last || *last <= *first)
        return std::nullopt;
    return Ends{*first, *last};
}

} // namespace

std::optional<std::array<cv::Point2f, 4>> PlateOutline(const cv::Mat& grey, const cv::Rect2f& box)
{
    if (grey.empty() || grey.type() != CV_8UC1 || !(box.width >= leastWidth) || !(box.height >= 4))
        return std::nullopt;

    // Sides: columns whose change across them adds up over the middle rows.
    const float middle = box.y + box.height / 2;
    const int top = static_cast<int>(std::lround(middle - sideRows * box.height));
    const int bottom = static_cast<int>(std::lround(middle + sideRows * box.height));
    const int x0 = static_cast<int>(std::floor(box.x - reach * box.width));
    const int x1 = static_cast<int>(std::ceil(box.x + box.width + reach * box.width));
    if (top < 0 || bottom >= grey.rows || x0 < 1 || x1 >= grey.cols - 1 || bottom - top < 2)
        return std::nullopt;
    std::vector<float> across(x1 - x0 + 1, 0.f);
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = x0; x <= x1; ++x)
            across[x - x0] += static_cast<float>(row[x + 1]) - static_cast<float>(row[x - 1]);
    }
    for (auto& v : across)
        v = std::abs(v);
    const auto sides = OutermostEdges(across, bottom - top + 1, static_cast<int>(box.x + reach * box.width) - x0,
                                      static_cast<int>(box.x + box.width - reach * box.width) - x0);
    if (!sides)
        return std::nullopt;
    const float left = x0 + sides->first, right = x0 + sides->last;
    if (right - left < (1 - 2 * reach) * box.width)
        return std::nullopt;

    // Top and bottom: rows whose change down them adds up between the sides.
    const float span = right - left;
    const int c0 = static_cast<int>(std::lround(left + endColumns * span));
    const int c1 = static_cast<int>(std::lround(right - endColumns * span));
    const int y0 = static_cast<int>(std::floor(box.y - reach * box.height));
    const int y1 = static_cast<int>(std::ceil(box.y + box.height + reach * box.height));
    if (y0 < 1 || y1 >= grey.rows - 1 || c1 - c0 < 4)
        return std::nullopt;
    std::vector<float> down(y1 - y0 + 1, 0.f);
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* above = grey.ptr<uint8_t>(y - 1);
        const uint8_t* below = grey.ptr<uint8_t>(y + 1);
        float sum = 0;
        for (int x = c0; x <= c1; ++x)
            sum += static_cast<float>(below[x]) - static_cast<float>(above[x]);
        down[y - y0] = std::abs(sum);
    }
    const int half = (y1 - y0) / 2;
    const auto ends = OutermostEdges(down, c1 - c0 + 1, half - 1, half + 1);
    if (!ends)
        return std::nullopt;
    const float upper = y0 + ends->first, lower = y0 + ends->last;
    if (lower - upper < 2)
        return std::nullopt;
    return std::array<cv::Point2f, 4>{cv::Point2f(left, upper), cv::Point2f(right, upper), cv::Point2f(right, lower),
                                      cv::Point2f(left, lower)};
}

} // namespace VimoraNumbers::Internal
