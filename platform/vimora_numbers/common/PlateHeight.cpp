#include "PlateHeight.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VimoraNumbers::Internal {

namespace {

// Heights a single reading may give; the track's answer is bounded by the caller.
constexpr double lowestReading = -0.5, highestReading = 2.5;
constexpr double minPlatePixels = 10;
constexpr std::size_t maxSamples = 48; // spread over the track: enough for a robust median
constexpr int bisections = 30;

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The plate's upright box: its corners when the reader gave them (not rounded outwards), else its rectangle.
Box BoxOf(const PlateResult& plate)
{
    if (plate.points.size() == 4) {
        Box b{1e18, 1e18, -1e18, -1e18};
        for (const auto& p : plate.points) {
            b.left = std::min<double>(b.left, p.x);
            b.top = std::min<double>(b.top, p.y);
            b.right = std::max<double>(b.right, p.x);
            b.bottom = std::max<double>(b.bottom, p.y);
        }
        return b;
    }
    const Rect& r = plate.rect;
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.x) + r.width,
            static_cast<double>(r.y) + r.height};
}

struct Sample {
    double height = 0;
    double weight = 0;
    double shape = 0; // the seen box's aspect over the one the plate's size gives there; 0: unknown
};

// Row plates' designs differ in shape by half or more (European 4.7:1, Mercosur 3.1:1, North American
// 2:1): a plate whose outline is this far from its country's shape is of another design.
constexpr double mostShapeMismatch = 1.25;

class PlateModel {
public:
    PlateModel(const CalibratedCamera& camera, const PlateDimensions& size, Vec2 travel)
        : camera(camera),
          // Square to the travel on the road.
          halfAcross(0.5 * size.width * (-travel.y * camera.across + travel.x * camera.along)),
          halfUp(0.5 * size.height * camera.up)
    {
    }

    // Width in pixels of the upright box of the plate whose centre is seen at centre, at that height.
    std::optional<double> BoxWidth(Vec2 centre, double height) const
    {
        const auto box = BoxAt(centre, height);
        return box ? std::optional<double>(box->right - box->left) : std::nullopt;
    }

    // Its width over its height.
    std::optional<double> BoxAspect(Vec2 centre, double height) const
    {
        const auto box = BoxAt(centre, height);
        return box && box->bottom > box->top
                   ? std::optional<double>((box->right - box->left) / (box->bottom - box->top))
                   : std::nullopt;
    }

private:
    std::optional<Box> BoxAt(Vec2 centre, double height) const
    {
        const auto middle = camera.PointAtHeight(centre, height);
        if (!middle)
            return std::nullopt;
        Box b{1e18, 1e18, -1e18, -1e18};
        for (const double a : {-1.0, 1.0})
            for (const double u : {-1.0, 1.0}) {
                const auto pixel = camera.Project(*middle + a * halfAcross + u * halfUp);
                if (!pixel)
                    return std::nullopt;
                b.left = std::min(b.left, pixel->x);
                b.right = std::max(b.right, pixel->x);
                b.top = std::min(b.top, pixel->y);
                b.bottom = std::max(b.bottom, pixel->y);
            }
        return b;
    }

    const CalibratedCamera& camera;
    Vec3 halfAcross, halfUp;
};

// The height at which the model's box is as wide as the one seen; the box widens as the plate
// rises along its ray towards the camera.
std::optional<double> HeightOfOne(const PlateModel& model, const Box& box, double highest)
{
    const Vec2 centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const double seen = box.right - box.left;
    double low = lowestReading, high = std::min(highestReading, highest);
    const auto lowWidth = model.BoxWidth(centre, low), highWidth = model.BoxWidth(centre, high);
    if (!lowWidth || !highWidth)
        return std::nullopt;
    if (seen <= *lowWidth)
        return low;
    if (seen >= *highWidth)
        return high;
    for (int i = 0; i < bisections; ++i) {
        const double mid = (low + high) / 2;
        const auto width = model.BoxWidth(centre, mid);
        if (!width)
            return std::nullopt;
        (*width < seen ? low : high) = mid;
    }
    return (low + high) / 2;
}

} // namespace

std::optional<MeasuredHeight> MeasurePlateHeight(const CalibratedCamera& camera, const PlateDimensions& size,
                                                 const std::vector<PlateResult>& plates, Vec2 travel, int frameWidth,
                                                 int frameHeight)
{
    if (plates.empty() || !(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    const PlateModel model(camera, size, travel);
    // Just under the camera: a plate there would fill the view.
    const double highest = camera.height - 0.5;
    std::array<Sample, maxSamples> samples;
    std::size_t count = 0;
    const std::size_t stride = (plates.size() + maxSamples - 1) / maxSamples;
    for (std::size_t i = 0; i < plates.size() && count < maxSamples; i += stride) {
        const Box box = BoxOf(plates[i]);
        const double width = box.right - box.left;
        if (!(width >= minPlatePixels) || box.left <= 1 || box.top <= 1 || box.right >= frameWidth - 1 ||
            box.bottom >= frameHeight - 1)
            continue;
        if (const auto height = HeightOfOne(model, box, highest)) {
            const Vec2 centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
            const auto aspect = model.BoxAspect(centre, *height);
            const double seen = box.bottom > box.top ? width / (box.bottom - box.top) : 0;
            samples[count++] = {*height, width, aspect && *aspect > 0 ? seen / *aspect : 0};
        }
    }
    if (count == 0)
        return std::nullopt;
    // A plate read in the format of a country whose plates are of another size (a German one taken
    // for Brazilian) would be measured by the wrong width: its outline's shape gives it away.
    std::array<double, maxSamples> shapes;
    std::size_t shaped = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (samples[i].shape > 0)
            shapes[shaped++] = std::log(samples[i].shape);
    double misfit = 0;
    if (shaped > 0) {
        std::nth_element(shapes.begin(), shapes.begin() + shaped / 2, shapes.begin() + shaped);
        misfit = std::abs(shapes[shaped / 2]);
        if (misfit > std::log(mostShapeMismatch))
            return std::nullopt;
    }
    // Of a plate of the right design, a reading of another shape is not the whole plate: half hidden
    // behind a post or a vehicle, or its outline missed.
    const auto partial = [](const Sample& s) {
        return s.shape > 0 && std::abs(std::log(s.shape)) > std::log(mostShapeMismatch);
    };
    count =
        static_cast<std::size_t>(std::remove_if(samples.begin(), samples.begin() + count, partial) - samples.begin());
    if (count == 0)
        return std::nullopt;
    // Nearer plates are larger and measured more finely: they weigh more.
    std::sort(samples.begin(), samples.begin() + count,
              [](const Sample& a, const Sample& b) { return a.height < b.height; });
    double total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += samples[i].weight;
    double running = 0, median = samples[count - 1].height;
    for (std::size_t i = 0; i < count; ++i) {
        running += samples[i].weight;
        if (running >= total / 2) {
            median = samples[i].height;
            break;
        }
    }
    // The median absolute deviation, scaled to a normal spread: robust to a few poor boxes.
    std::array<double, maxSamples> deviations;
    for (std::size_t i = 0; i < count; ++i)
        deviations[i] = std::abs(samples[i].height - median);
    std::nth_element(deviations.begin(), deviations.begin() + count / 2, deviations.begin() + count);
    return MeasuredHeight{median, 1.4826 * deviations[count / 2], misfit};
}

} // namespace VimoraNumbers::Internal
