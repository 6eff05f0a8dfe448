/*
 * Estimates what it can about a vehicle from one frame, without keeping anything between calls.
 * Two methods start from the plate: its width in pixels divided by its real width gives pixels per
 * metre, and that scale places the vehicle box or the two lamp windows. The other two start from a
 * vehicle box, using its proportions for the type and its pixels for the colour. Input that is
 * missing or too small gives an empty result or Unknown.
 */
#include "Vehicles/VehicleRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Image/FrameImage.h"

namespace VimoraNumbers::Internal {

namespace {

// Plate width in metres, for the scale of the vehicle around it.
double PlateWidthM(PlateCountry country)
{
    switch (country) {
    case PlateCountry::USA:
    case PlateCountry::Mexico:
    case PlateCountry::Panama:
        return 0.305;
    case PlateCountry::Brazil:
    case PlateCountry::Argentina:
    case PlateCountry::Paraguay:
    case PlateCountry::Uruguay:
        return 0.40;
    // The width sets the whole scale: a plate 104 pixels wide means 200 pixels per metre here, but
    // about 341 with the 0.305 of the first group.
    default:
        return 0.52;
    }
}

cv::Rect ToCv(const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

} // namespace

std::string ColourName(const cv::Mat& bgr)
{
    // The conversion and the Vec3b access below need three 8-bit channels, so other pixel formats
    // get no name.
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return "";
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    // Hue sectors of OpenCV's 0..180 scale.
    static const std::array<std::pair<int, const char*>, 7> hues = {
        {{8, "red"}, {20, "orange"}, {33, "yellow"}, {85, "green"}, {130, "blue"}, {160, "purple"}, {181, "red"}}};
    // Each pixel votes for exactly one name, and the name with the most votes wins.
    std::array<int, 7> hueVotes{};
    int white = 0, gray = 0, black = 0, brown = 0;
    for (int y = 0; y < hsv.rows; ++y) {
        const auto* p = hsv.ptr<cv::Vec3b>(y);
        for (int x = 0; x < hsv.cols; ++x) {
            const int h = p[x][0], s = p[x][1], v = p[x][2];
            // Darkness is tested before saturation, and saturation before hue, because the hue of
            // nearly black or colourless pixels is mostly noise.
            if (v < 50) {
                ++black;
            } else if (s < 50) {
                (v > 180 ? white : gray)++;
            } else if (h < 20 && v < 130) {
                // Brown has no hue of its own: it is red or orange at low brightness, so it must
                // be taken out before the hue sectors are searched.
                ++brown;
            } else {
                // The first upper bound above h decides. A hue of 25 passes 8 and 20 and stops at
                // 33, yellow. The last bound, 181, catches everything that remains.
                for (std::size_t i = 0; i < hues.size(); ++i)
                    if (h < hues[i].first) {
                        ++hueVotes[i];
                        break;
                    }
            }
        }
    }
    // Red lies at both ends of the hue circle. Its halves are added so that 300 and 250 votes
    // compete as 550 instead of losing separately to another colour with 400.
    hueVotes[0] += hueVotes[6];
    hueVotes[6] = 0;
    // Later candidates must have strictly more votes, so a tie stays with the earlier one: black,
    // white, gray, brown, then the hues in table order.
    std::pair<int, std::string> best{black, "black"};
    for (const auto& [count, name] : {std::pair<int, const char*>{white, "white"}, {gray, "gray"}, {brown, "brown"}})
        if (count > best.first)
            best = {count, name};
    for (std::size_t i = 0; i < hues.size(); ++i)
        if (hueVotes[i] > best.first)
            best = {hueVotes[i], hues[i].second};
    return best.second;
}

Rect VehicleRecognizer::vehicleRectByPlate(const Frame& frame, const std::vector<Point>& corners, int32_t,
                                           PlateCountry country, bool, RussianNumberType)
{
    if (corners.size() < 4 || frame.width <= 0 || frame.height <= 0)
        return {};
    int x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    // Taking the extremes makes the order of the corners irrelevant and lets a tilted plate work
    // too.
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // At least one pixel, so that corners in one column still give a scale above zero.
    const double plateWidth = std::max(1, x1 - x0);
    const double metre = plateWidth / PlateWidthM(country);
    // A car is about 1.8 m wide; its plate sits about 0.5 m above the road, the roof at 1.5 m.
    const double width = 1.9 * metre, cx = (x0 + x1) / 2.0, plateY = (y0 + y1) / 2.0;
    // At 200 pixels per metre the box is 380 wide and 340 tall, reaching 240 above the plate's
    // centre and 100 below it.
    const cv::Rect box(static_cast<int>(cx - width / 2), static_cast<int>(plateY - 1.2 * metre),
                       static_cast<int>(width), static_cast<int>(1.7 * metre));
    // Near the picture's edge only the visible part is returned, and a box wholly outside becomes
    // an empty one.
    const cv::Rect clipped = box & cv::Rect(0, 0, frame.width, frame.height);
    return {clipped.x, clipped.y, clipped.width, clipped.height};
}

std::vector<BrandModel> VehicleRecognizer::brandModel(const Frame& frame, const Rect& vehicle, PlateCountry)
{
    const cv::Rect box = ToCv(vehicle) & cv::Rect(0, 0, std::max(0, frame.width), std::max(0, frame.height));
    // Tiny boxes say nothing about shape, and this also keeps the division by the width below from
    // meeting zero.
    if (box.width < 8 || box.height < 8)
        return {};
    // Seen from the front or back, cars are wider than tall, buses and trucks about as
    // tall as wide, two-wheelers much taller. The outline says no more than that.
    const double aspect = static_cast<double>(box.height) / box.width;
    BrandModel guess{"Unknown", "Unknown", VehicleType::Car, 0.35f};
    // The larger limit is tested first. A box 100 wide is a motorcycle at 170 tall, a truck at 120
    // and a car at 80. The proportions are those of the part inside the frame.
    if (aspect > 1.6)
        guess = {"Unknown", "Unknown", VehicleType::Motorcycle, 0.25f};
    else if (aspect > 1.05)
        guess = {"Unknown", "Unknown", VehicleType::Truck, 0.2f};
    return {guess};
}

std::string VehicleRecognizer::color(const Frame& frame, const Rect& vehicle)
{
    cv::Mat scratch;
    const cv::Mat bgr = BgrOf(frame, scratch);
    if (bgr.empty())
        return "";
    cv::Rect box = ToCv(vehicle) & cv::Rect(0, 0, bgr.cols, bgr.rows);
    // Four pixels each way leave a patch of at least 2x1 below. A 100x90 box gives columns 20 to
    // 79 and rows 45 to 74.
    if (box.width < 4 || box.height < 4)
        return "";
    // The body, not the windows and the road: the lower middle of the box.
    box = cv::Rect(box.x + box.width / 5, box.y + box.height / 2, box.width * 3 / 5, box.height / 3);
    // For frames that are not BGR only brightness names are reported; any hue or brown becomes
    // gray.
    if (frame.color != FrameColor::BGR)
        return ColourName(bgr(box)) == "white" ? "white" : (ColourName(bgr(box)) == "black" ? "black" : "gray");
    return ColourName(bgr(box));
}

HeadlightStatusV2 VehicleRecognizer::headlights(const Frame& frame, const std::vector<Point>& corners, int32_t,
                                                PlateCountry country, bool, RussianNumberType, float onThreshold,
                                                float highThreshold, float minShare)
{
    cv::Mat scratch;
    const cv::Mat grey = GreyOf(frame, scratch);
    if (grey.empty() || corners.size() < 4)
        return HeadlightStatusV2::Unknown;
    // Only the first four corners count.
    const cv::Rect plate = cv::boundingRect(std::vector<cv::Point>{{corners[0].x, corners[0].y},
                                                                   {corners[1].x, corners[1].y},
                                                                   {corners[2].x, corners[2].y},
                                                                   {corners[3].x, corners[3].y}});
    const double metre = std::max(1, plate.width) / PlateWidthM(country);
    // Lamps sit about 0.6 m either side of the plate, a little above it.
    const int size = std::max(2, static_cast<int>(0.3 * metre));
    // Top edge of both lamp squares. At 200 pixels per metre they are 60 pixels wide and centred
    // 50 above the plate's centre, 130 to either side.
    const int lampY = static_cast<int>(plate.y + plate.height / 2 - 0.25 * metre - size / 2);
    const int cx = plate.x + plate.width / 2;
    const cv::Rect frameRect(0, 0, grey.cols, grey.rows);
    // Starts at the maximum and keeps the smaller share, so the darker lamp decides and one bright
    // reflection is not enough.
    float litShare = 1.f;
    for (int side : {-1, 1}) {
        const cv::Rect lamp(static_cast<int>(cx + side * 0.65 * metre - size / 2), lampY, size, size);
        const cv::Rect visible = lamp & frameRect;
        // If too little of either lamp lies in the picture, the answer is Unknown rather than Off.
        if (visible.area() < minShare * lamp.area())
            return HeadlightStatusV2::Unknown;
        // Share of nearly saturated pixels, measured over the visible part only, so a cut-off lamp
        // is not counted as darker.
        const double bright = cv::countNonZero(grey(visible) > 235) / static_cast<double>(visible.area());
        litShare = std::min(litShare, static_cast<float>(bright));
    }
    // The high beam is tested first, so On can only be returned when highThreshold is above
    // onThreshold.
    if (litShare >= highThreshold)
        return HeadlightStatusV2::HighBeam;
    return litShare >= onThreshold ? HeadlightStatusV2::On : HeadlightStatusV2::Off;
}

} // namespace VimoraNumbers::Internal
