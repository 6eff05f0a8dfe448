/*
 * Cuts a plate out of an I420 frame as JPEG, either into two files or into memory. PlateBox takes
 * the region from an event's document, and PlatePixels turns it into a pixel rectangle inside the
 * frame for both writers. WriteCrops converts the whole frame because it also shows the
 * surroundings; PlateJpeg converts just the pixels around the plate.
 */
#include "Snapshots.h"

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace OvnHost {

namespace {
constexpr int kJpegQuality = 90;

// Normalised rectangles are scaled to pixels; pixel ones are taken as they are.
cv::Rect PlatePixels(const Frame& frame, const PlateRegion& region)
{
    // Far corners up to 1.5 count as fractions, which leaves room for a plate reaching a little
    // past the edge. In a 1920x1080 frame 0.25, 0.5, 0.5, 0.75 becomes x 480, y 540, 480 wide and
    // 270 high.
    const bool normalised = region.x1 <= 1.5 && region.y1 <= 1.5;
    const double sx = normalised ? frame.width : 1, sy = normalised ? frame.height : 1;
    const cv::Rect plate(cv::Point(static_cast<int>(region.x0 * sx), static_cast<int>(region.y0 * sy)),
                         cv::Point(static_cast<int>(region.x1 * sx + 0.5), static_cast<int>(region.y1 * sy + 0.5)));
    // Clipping gives an empty rectangle when the region lies outside the frame; callers test for
    // that.
    return plate & cv::Rect(0, 0, frame.width, frame.height);
}
} // namespace

std::optional<PlateRegion> PlateBox(const Json::Value& document)
{
    const Json::Value* rectangle = nullptr;
    // The first hypothesis wins: if it has no usable PlateRectangle the result is empty, even when
    // "Rectangle" is present.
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
    // Written as a negation so that NaN corners are refused along with empty or reversed ones.
    if (!(region.x1 > region.x0 && region.y1 > region.y0))
        return std::nullopt;
    return region;
}

void WriteCrops(const Frame& frame, const PlateRegion& region, const std::string& folder, const std::string& stem,
                std::string& plateFile, std::string& frameFile)
{
    // I420 keeps full-size Y, then quarter-size U and V, in one buffer of one and a half times the
    // height; the three copies must follow that order.
    cv::Mat i420(frame.height * 3 / 2, frame.width, CV_8UC1);
    uint8_t* out = i420.ptr<uint8_t>();
    out = std::copy(frame.y.begin(), frame.y.end(), out);
    out = std::copy(frame.u.begin(), frame.u.end(), out);
    std::copy(frame.v.begin(), frame.v.end(), out);
    cv::Mat bgr;
    cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);

    const cv::Rect plate = PlatePixels(frame, region) & cv::Rect(0, 0, bgr.cols, bgr.rows);
    // Both file names stay as the caller passed them, and the same holds for a name whose write
    // fails.
    if (plate.area() <= 0)
        return;
    // A plate of 100x20 gets margins of 300 and 120, so a view of 700x260 before clipping to the
    // picture.
    const int marginX = plate.width * 3, marginY = plate.height * 6;
    cv::Rect around(plate.x - marginX, plate.y - marginY, plate.width + 2 * marginX, plate.height + 2 * marginY);
    around &= cv::Rect(0, 0, bgr.cols, bgr.rows);

    const std::vector<int> quality = {cv::IMWRITE_JPEG_QUALITY, kJpegQuality};
    const std::string plateName = stem + "_plate.jpg", frameName = stem + "_frame.jpg";
    if (cv::imwrite(folder + "/" + plateName, bgr(plate), quality))
        plateFile = plateName;
    cv::Mat context = bgr(around).clone();
    // The plate is shifted into the coordinates of the cut-out, which is a copy, so the outline
    // does not touch the full picture.
    cv::rectangle(context, plate - around.tl(), cv::Scalar(0, 255, 0), 2);
    if (cv::imwrite(folder + "/" + frameName, context, quality))
        frameFile = frameName;
}

std::vector<uint8_t> PlateJpeg(const Frame& frame, const PlateRegion& region)
{
    // Only the plate's pixels are converted: whole chroma samples around it, so an even box.
    const cv::Rect plate = PlatePixels(frame, region);
    if (plate.area() <= 0)
        return {};
    const int x0 = plate.x & ~1, y0 = plate.y & ~1;
    // The right edge is rounded up to even, but not past the frame: x 101 and width 50 give x0 100
    // and width 52. In a frame of odd width the last column is left out, so a plate lying only
    // there gives width 0.
    const int width = std::min((plate.x + plate.width - x0 + 1) & ~1, (frame.width - x0) & ~1);
    const int height = std::min((plate.y + plate.height - y0 + 1) & ~1, (frame.height - y0) & ~1);
    if (width <= 0 || height <= 0)
        return {};
    cv::Mat i420(height * 3 / 2, width, CV_8UC1);
    uint8_t* out = i420.ptr<uint8_t>();
    for (int row = 0; row < height; ++row, out += width)
        std::copy_n(frame.y.data() + static_cast<size_t>(y0 + row) * frame.width + x0, width, out);
    const int chromaWidth = width / 2, chromaStride = frame.ChromaWidth();
    // U and V go straight after the luma rows; x0 and y0 are even, so halving them hits the
    // matching chroma sample exactly.
    for (const auto* plane : {&frame.u, &frame.v})
        for (int row = 0; row < height / 2; ++row, out += chromaWidth)
            std::copy_n(plane->data() + static_cast<size_t>(y0 / 2 + row) * chromaStride + x0 / 2, chromaWidth, out);
    cv::Mat bgr;
    cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
    return jpeg;
}

} // namespace OvnHost
