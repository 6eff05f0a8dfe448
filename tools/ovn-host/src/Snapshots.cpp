#include "Snapshots.h"

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace OvnHost {

std::optional<PlateRegion> PlateBox(const Json::Value& document)
{
    const Json::Value* rectangle = nullptr;
    if (document.isObject() && document["Hypotheses"].isArray() && !document["Hypotheses"].empty())
        rectangle = &document["Hypotheses"][0]["PlateRectangle"];
    else if (document.isObject() && document.isMember("Rectangle"))
        rectangle = &document["Rectangle"];
    if (rectangle == nullptr || !rectangle->isArray() || rectangle->size() != 4)
        return std::nullopt;
    for (const auto& value : *rectangle)
        if (!value.isNumeric())
            return std::nullopt;
    PlateRegion region{(*rectangle)[0].asDouble(), (*rectangle)[1].asDouble(), (*rectangle)[2].asDouble(),
                       (*rectangle)[3].asDouble()};
    if (!(region.x1 > region.x0 && region.y1 > region.y0))
        return std::nullopt;
    return region;
}

void WriteCrops(const Frame& frame, const PlateRegion& region, const std::string& folder, const std::string& stem,
                std::string& plateFile, std::string& frameFile)
{
    cv::Mat i420(frame.height * 3 / 2, frame.width, CV_8UC1);
    uint8_t* out = i420.ptr<uint8_t>();
    out = std::copy(frame.y.begin(), frame.y.end(), out);
    out = std::copy(frame.u.begin(), frame.u.end(), out);
    std::copy(frame.v.begin(), frame.v.end(), out);
    cv::Mat bgr;
    cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);

    // Normalised rectangles are scaled to pixels; pixel ones are taken as they are.
    const bool normalised = region.x1 <= 1.5 && region.y1 <= 1.5;
    const double sx = normalised ? frame.width : 1, sy = normalised ? frame.height : 1;
    cv::Rect plate(cv::Point(static_cast<int>(region.x0 * sx), static_cast<int>(region.y0 * sy)),
                   cv::Point(static_cast<int>(region.x1 * sx + 0.5), static_cast<int>(region.y1 * sy + 0.5)));
    plate &= cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (plate.area() <= 0)
        return;
    const int marginX = plate.width * 3, marginY = plate.height * 6;
    cv::Rect around(plate.x - marginX, plate.y - marginY, plate.width + 2 * marginX, plate.height + 2 * marginY);
    around &= cv::Rect(0, 0, bgr.cols, bgr.rows);

    const std::vector<int> quality = {cv::IMWRITE_JPEG_QUALITY, 90};
    const std::string plateName = stem + "_plate.jpg", frameName = stem + "_frame.jpg";
    if (cv::imwrite(folder + "/" + plateName, bgr(plate), quality))
        plateFile = plateName;
    cv::Mat context = bgr(around).clone();
    cv::rectangle(context, plate - around.tl(), cv::Scalar(0, 255, 0), 2);
    if (cv::imwrite(folder + "/" + frameName, context, quality))
        frameFile = frameName;
}

} // namespace OvnHost
