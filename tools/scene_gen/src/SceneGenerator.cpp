/*
 * Plans a two-way road scene with moving vehicles and then delivers it frame by frame, together
 * with an exact record of where each plate can be seen. The constructor cleans up the
 * configuration, places the camera and plans the traffic, in that order, because each step uses
 * the results of the one before. Next draws the following frame until the planned number is
 * reached, and TruthJson writes out the record. Plan and the drawing code compute positions and
 * plate corners with the same formulas, so a change in one needs the same change in the other. The
 * draws from rng, geometry and pixelNoise are kept apart so that one does not shift another.
 */
#include "SceneGen/SceneGenerator.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <json/json.h>
#include <opencv2/imgproc.hpp>

#include "Surroundings.h"

namespace SceneGen {

namespace {

// Lane centres in metres sideways from the middle of the road.
constexpr double incomingLane = -1.75;
constexpr double outgoingLane = 1.75;
// Shares of the picture's width a European plate spans where vehicles enter and leave the scene
// and where the camera looks: what the readers are built for.
constexpr double nearestPlateShare = 0.105, farthestPlateShare = 0.046, aimedPlateShare = 0.072;
// In metres, equal to the 520 mm that PlateSizeMm gives for European plates.
constexpr double europeanPlateWidth = 0.52;
constexpr double typicalPlateHeight = 0.5;

// Vehicle kinds: how often they come, their body and where their plates hang.
struct VehicleKind {
    const char* name;
    double share;
    double heightM, lengthM;
    double lowestPlate, highestPlate;
};
// The shares must add up to 1, as Plan subtracts them in turn from a number between 0 and 1.
// Heights and lengths are in metres.
constexpr VehicleKind vehicleKinds[] = {
    {"car", 0.7, 1.5, 4.3, 0.3, 0.6},
    {"van", 0.15, 2.3, 5.2, 0.45, 0.8},
    {"lorry", 0.15, 3.0, 8.0, 0.6, 1.0},
};

// The camera's and the vehicles' shapes draw from their own stream of the seed.
std::mt19937 GeometryEngine(uint32_t seed)
{
    // Mixing the seed with a second number gives a sequence different from that of rng, which
    // starts from the seed alone. Draws made here therefore leave the plates, speeds and colours
    // unchanged.
    std::seed_seq sequence{seed, 0x63616du};
    return std::mt19937(sequence);
}

// Needs at least one point. The edges are rounded outwards so that no point falls outside: x from
// 10.2 to 20.1 becomes 10 to 21.
cv::Rect BoundsOf(const std::vector<cv::Point2f>& pts)
{
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return cv::Rect(cv::Point(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0))),
                    cv::Point(static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))));
}

} // namespace

SceneGenerator::SceneGenerator(SceneConfig cfg)
    : config(std::move(cfg)), rng(config.seed), pixelNoise(config.seed), geometry(GeometryEngine(config.seed))
{
    if (config.countries.empty())
        config.countries = PlateCountries();
    config.width = std::max(64, config.width);
    config.height = std::max(64, config.height);
    // The rate is a divisor in the timing and movement below, so zero or a negative value becomes
    // 25.
    config.fps = config.fps > 0 ? config.fps : 25;
    postX = config.width * 0.26;
    PlaceCamera();
    Plan();
    // Copied last because Plan may raise the number of frames.
    truth.config = config;
}

// A pole or gantry 3-12 m high; the lens and the aim keep plates about as large in the picture
// as a reader expects, so a higher camera looks down more steeply at a shorter stretch of road.
void SceneGenerator::PlaceCamera()
{
    std::uniform_real_distribution<double> height(3.0, 12.0), focalShare(2.3, 3.0), aimJitter(0.92, 1.08);
    const double drawnHeight = height(geometry); // drawn anyway: the rest of the scene stays as it was
    // Zero or a negative height means the drawn one is used; a given height is held between 2 and
    // 30 m.
    camera.height = config.cameraHeightM > 0 ? std::clamp(config.cameraHeightM, 2.0, 30.0) : drawnHeight;
    // The focal length is in pixels and proportional to the picture's width, so the field of view
    // across the picture does not depend on the resolution.
    camera.focal = focalShare(geometry) * config.width;
    camera.cx = config.width / 2.0;
    camera.cy = config.height / 2.0;
    const double drop = camera.height - typicalPlateHeight;
    // Turns a straight distance from the lens to a plate into a distance along the road: a slant
    // of 10 m and a drop of 6 m give 8 m. The lower limit of 1 covers slants too short to reach
    // down to plate height.
    const auto alongRoad = [&](double slant) { return std::sqrt(std::max(1.0, slant * slant - drop * drop)); };
    // Dividing this by a share of the picture's width gives the distance at which a plate spans
    // that share. With a focal length of 2.5 widths it is 1.3, and 1.3 / 0.072 is about 18 m.
    const double plateFocal = camera.focal * europeanPlateWidth / config.width;
    camera.tilt = std::atan2(drop, alongRoad(plateFocal / aimedPlateShare * aimJitter(geometry)));
    // Vehicles come and go where their plates leave the picture, or grow too small or too large.
    const auto seenAtRow = [&](double row) {
        const double below = camera.tilt + std::atan((row - camera.cy) / camera.focal);
        // A row at or above the horizon never meets plate height, so it gets a huge distance that
        // the minimum for farZ then ignores.
        return below > 0.01 ? drop / std::tan(below) : 1e9;
    };
    // The stricter of the two limits wins at each end. The rows lie 5 percent outside the picture,
    // so plates can slide past its edge before the vehicle is removed.
    nearZ = std::max(alongRoad(plateFocal / nearestPlateShare), seenAtRow(config.height * 1.05));
    farZ = std::min(alongRoad(plateFocal / farthestPlateShare), seenAtRow(-0.05 * config.height));
    // At least 4 m of road remain, so each vehicle has a positive travel time.
    farZ = std::max(farZ, nearZ + 4);
}

uint64_t SceneGenerator::FrameTimeMs(int frame) const
{
    // A fixed wall-clock origin keeps times realistic and deterministic.
    return 1'700'000'000'000ULL + static_cast<uint64_t>(std::llround(frame * 1000.0 / config.fps));
}

// Works in four passes: schedule the vehicles, record their plates frame by frame, mark plates
// hidden by nearer vehicles, and place the calibration rectangle. The later passes need the
// complete list of cars.
void SceneGenerator::Plan()
{
    std::uniform_real_distribution<double> speed(8.0, 18.0);
    static const cv::Scalar colours[] = {{200, 200, 200}, {30, 30, 30},    {40, 40, 160}, {150, 80, 30},
                                         {60, 120, 60},   {235, 235, 235}, {90, 90, 95},  {40, 150, 200}};
    std::map<int, int> laneFree; // lane -> first frame the lane is free again
    // Starts are spread over the requested length, so 300 frames and 4 vehicles give one start
    // every 75 frames, plus up to a quarter of that at random.
    const int spacing = std::max(1, config.frames / std::max(1, config.vehicles));
    int lastEnd = 0;
    for (int i = 0; i < config.vehicles; ++i) {
        Car car;
        // Directions alternate. With an even seed the first vehicle is incoming, with an odd one
        // outgoing.
        const bool incoming = (i % 2 == 0) != (config.seed % 2 == 1);
        car.lane = incoming ? incomingLane : outgoingLane;
        const double v = speed(rng);
        // Distance from the camera shrinks for incoming vehicles, hence the negative sign; they
        // start at the far end and the others at the near end.
        car.velocity = incoming ? -v : v;
        car.z0 = incoming ? farZ : nearZ;
        // Rounded up so that the whole stretch is covered: 15 m at 10 m/s and 25 frames a second
        // take 37.5 frames, so 38.
        const int travelFrames = static_cast<int>(std::ceil((farZ - nearZ) / v * config.fps));
        const int lane = incoming ? 0 : 1;
        int start = i * spacing + std::uniform_int_distribution<int>(0, std::max(0, spacing / 4))(rng);
        // A vehicle waits until its lane is empty, so two never share a lane and a faster one
        // cannot run into a slower one. A lane not used yet reads as 0 from the map.
        start = std::max(start, laneFree[lane]);
        car.startFrame = start;
        car.endFrame = start + travelFrames;
        laneFree[lane] = car.endFrame + 3;
        car.bodyColour = colours[std::uniform_int_distribution<int>(0, 7)(rng)];
        const auto& country =
            config.countries[std::uniform_int_distribution<std::size_t>(0, config.countries.size() - 1)(rng)];
        VehicleTruth vt;
        double pick = std::uniform_real_distribution<double>(0, 1)(geometry);
        const VehicleKind* kind = &vehicleKinds[0];
        // A pick of 0.8 leaves 0.1 after the car's share and falls below zero at the van, so a van
        // is chosen. If rounding keeps it from going below zero, the last kind stays.
        for (const auto& k : vehicleKinds) {
            kind = &k;
            if ((pick -= k.share) < 0)
                break;
        }
        car.heightM = kind->heightM;
        car.lengthM = kind->lengthM;
        car.plateHeightM = std::uniform_real_distribution<double>(kind->lowestPlate, kind->highestPlate)(geometry);
        // The front face ends at this height, at least 0.3 m above the plate's centre, so the
        // plate fits on it. A plate at 0.45 m gives 0.9 and one at 1.0 m gives 1.3.
        car.bonnetM = std::max(0.9, car.plateHeightM + 0.3);
        vt.kind = kind->name;
        vt.plateHeightM = car.plateHeightM;
        vt.id = i + 1;
        vt.plate = RandomPlate(rng, country);
        vt.direction = incoming ? "incoming" : "outgoing";
        vt.speedMps = v;
        // Cars and their records are added together, so both lists share one index. The hiding
        // test below relies on that.
        car.truthIndex = static_cast<int>(truth.vehicles.size());
        truth.vehicles.push_back(vt);
        cars.push_back(car);
        lastEnd = std::max(lastEnd, car.endFrame);
    }
    // The scene is extended until the last vehicle has gone, and never shortened.
    config.frames = std::max(config.frames, lastEnd + 3);

    // Sightings: where each plate is, frame by frame, and whether something hides part of it.
    const double postWidth = config.width * 0.012;
    for (const auto& car : cars) {
        auto& vt = truth.vehicles[car.truthIndex];
        const cv::Size2f mm = PlateSizeMm(vt.plate.style);
        const double pw = mm.width / 1000.0, ph = mm.height / 1000.0;
        for (int f = car.startFrame; f <= car.endFrame && f < config.frames; ++f) {
            const double z = car.z0 + car.velocity * (f - car.startFrame) / config.fps;
            PlateSighting s;
            s.frame = f;
            s.timeMs = FrameTimeMs(f);
            const double y = car.plateHeightM;
            // The corners run clockwise from the top left as seen in the picture, the same order
            // DrawCar uses for its warp.
            s.corners = {
                camera.Project(car.lane - pw / 2, y + ph / 2, z), camera.Project(car.lane + pw / 2, y + ph / 2, z),
                camera.Project(car.lane + pw / 2, y - ph / 2, z), camera.Project(car.lane - pw / 2, y - ph / 2, z)};
            s.box = BoundsOf(s.corners);
            const cv::Rect frameRect(0, 0, config.width, config.height);
            // A plate wholly outside the picture gets no sighting. One cut by the edge is recorded
            // with its full, unclipped box and marked as occluded.
            if ((s.box & frameRect) != s.box) {
                if ((s.box & frameRect).empty())
                    continue;
                s.occluded = true;
            }
            // The post's place, width and height repeat the figures Next uses when drawing it, so
            // they must be changed together. Boxes that merely touch its edge do not count.
            if (config.occlusion && s.box.x < postX + postWidth && s.box.x + s.box.width > postX &&
                s.box.y < config.height * 0.8)
                s.occluded = true;
            vt.sightings.push_back(s);
        }
    }
    // A nearer car hides the plates of farther ones behind it.
    for (auto& vt : truth.vehicles) {
        for (auto& s : vt.sightings) {
            for (std::size_t j = 0; j < cars.size(); ++j) {
                const auto& other = cars[j];
                // Subtracting the start of the list from the address of the record gives its
                // index, which works only while the list is not resized.
                if (other.truthIndex == &vt - truth.vehicles.data() || s.frame < other.startFrame ||
                    s.frame > other.endFrame)
                    continue;
                const double z = other.z0 + other.velocity * (s.frame - other.startFrame) / config.fps;
                const auto& own = cars[&vt - truth.vehicles.data()];
                const double ownZ = own.z0 + own.velocity * (s.frame - own.startFrame) / config.fps;
                if (z >= ownZ)
                    continue;
                // The other vehicle is reduced to the rectangle around three of its corners, two
                // on the near face and one at the far end of the roof. An overlap with that
                // rectangle is enough to mark the plate.
                const cv::Rect body =
                    BoundsOf({camera.Project(other.lane - other.widthM / 2, other.heightM, z),
                              camera.Project(other.lane + other.widthM / 2, 0, z),
                              camera.Project(other.lane - other.widthM / 2, other.heightM, z + other.lengthM)});
                if (!(body & s.box).empty())
                    s.occluded = true;
            }
        }
    }

    // The calibration rectangle marked on the road, across both lanes, well inside the picture.
    const auto groundAtRow = [&](double row) {
        // Uses the full camera height, not the height above the plates, because these points lie
        // on the road surface.
        const double below = camera.tilt + std::atan((row - camera.cy) / camera.focal);
        return camera.height / std::tan(std::max(0.01, below));
    };
    // The rectangle runs from the row at 92 percent of the height up to the one at 10 percent, but
    // is at most 25 m long.
    const double areaNear = groundAtRow(config.height * 0.92),
                 areaFar = std::min(groundAtRow(config.height * 0.1), areaNear + 25);
    // Metres covered by 45 percent of the picture's width at the near edge, where the view is
    // narrowest. For a width of 1920, a focal length of 4800 and a depth of 10 m that is 1.8 m,
    // which then replaces the usual 2.5.
    const double halfSeen = 0.45 * config.width / camera.focal * camera.DepthOf(0, areaNear);
    const double halfWidth = std::min(2.5, halfSeen);
    truth.calibration.corners = {camera.Project(-halfWidth, 0, areaFar), camera.Project(halfWidth, 0, areaFar),
                                 camera.Project(halfWidth, 0, areaNear), camera.Project(-halfWidth, 0, areaNear)};
    truth.calibration.widthM = 2 * halfWidth;
    truth.calibration.lengthM = areaFar - areaNear;
}

void SceneGenerator::DrawBackground(cv::Mat& bgr)
{
    bgr.setTo(cv::Scalar(70, 120, 80)); // verge
    // Projects a strip of the ground, given by its sides and its near and far ends, to a polygon
    // in the picture.
    const auto road = [&](double x0, double x1, double zNear, double zFar) {
        std::vector<cv::Point> poly;
        for (const auto& p : {camera.Project(x0, 0, zNear), camera.Project(x1, 0, zNear), camera.Project(x1, 0, zFar),
                              camera.Project(x0, 0, zFar)})
            poly.emplace_back(cvRound(p.x), cvRound(p.y));
        return poly;
    };
    cv::fillConvexPoly(bgr, road(-4.5, 4.5, 1, 400), cv::Scalar(95, 95, 100), cv::LINE_AA);
    // Each dash is 4 m long and repeats every 9 m, which leaves gaps of 5 m.
    for (double z = 2; z < 200; z += 9)
        cv::fillConvexPoly(bgr, road(-0.08, 0.08, z, z + 4), cv::Scalar(225, 225, 225), cv::LINE_AA);
    for (double x : {-3.6, 3.5})
        cv::fillConvexPoly(bgr, road(x, x + 0.15, 1, 400), cv::Scalar(225, 225, 225), cv::LINE_AA);
    // Texture so the road is not perfectly flat.
    cv::Mat grain(bgr.size(), CV_8UC3);
    // The upper bound is exclusive, so each channel gains 0 to 11. This goes into the stored
    // background and stays the same from frame to frame, unlike the noise added in Next.
    pixelNoise.fill(grain, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(12));
    bgr += grain;
    if (config.surroundings)
        Surroundings(camera, bgr.size(), config.seed).DrawOnto(bgr);
}

// Paints one vehicle whose near face stands at distance z, then warps its plate onto that face.
// Nothing compares depths here, so later shapes cover earlier ones and the order of the calls
// matters.
void SceneGenerator::DrawCar(cv::Mat& bgr, const Car& car, double z, bool /*record*/)
{
    const bool incoming = car.velocity < 0;
    const double x0 = car.lane - car.widthM / 2, x1 = car.lane + car.widthM / 2;
    const auto poly = [&](std::initializer_list<cv::Point2f> pts, cv::Scalar colour) {
        std::vector<cv::Point> p;
        for (const auto& q : pts)
            p.emplace_back(cvRound(q.x), cvRound(q.y));
        cv::fillConvexPoly(bgr, p, colour, cv::LINE_AA);
    };
    const cv::Scalar body = car.bodyColour;
    const cv::Scalar dark = body * 0.6;
    // Roof and bonnet (top faces), then the face towards the camera.
    const double cabinZ = z + (incoming ? 1.1 : 0.9);
    const double bonnet = car.bonnetM;
    poly({camera.Project(x0, bonnet, z), camera.Project(x1, bonnet, z), camera.Project(x1, bonnet, z + car.lengthM),
          camera.Project(x0, bonnet, z + car.lengthM)},
         body * 0.85);
    poly({camera.Project(x0 + 0.1, car.heightM, cabinZ + 0.6), camera.Project(x1 - 0.1, car.heightM, cabinZ + 0.6),
          camera.Project(x1 - 0.1, car.heightM, cabinZ + 2.4), camera.Project(x0 + 0.1, car.heightM, cabinZ + 2.4)},
         body * 0.9);
    // The window slopes from the bonnet at cabinZ back to the front edge of the roof 0.6 m behind
    // it.
    poly({camera.Project(x0 + 0.1, bonnet, cabinZ), camera.Project(x1 - 0.1, bonnet, cabinZ),
          camera.Project(x1 - 0.1, car.heightM, cabinZ + 0.6), camera.Project(x0 + 0.1, car.heightM, cabinZ + 0.6)},
         cv::Scalar(50, 45, 40));
    poly({camera.Project(x0, 0.15, z), camera.Project(x1, 0.15, z), camera.Project(x1, bonnet, z),
          camera.Project(x0, bonnet, z)},
         body);
    poly({camera.Project(x0, 0.15, z), camera.Project(x1, 0.15, z), camera.Project(x1, 0.3, z),
          camera.Project(x0, 0.3, z)},
         dark);
    // Lamps.
    const cv::Scalar lamp = incoming ? cv::Scalar(220, 230, 235) : cv::Scalar(40, 40, 190);
    poly({camera.Project(x0 + 0.1, 0.65, z), camera.Project(x0 + 0.45, 0.65, z), camera.Project(x0 + 0.45, 0.78, z),
          camera.Project(x0 + 0.1, 0.78, z)},
         lamp);
    poly({camera.Project(x1 - 0.45, 0.65, z), camera.Project(x1 - 0.1, 0.65, z), camera.Project(x1 - 0.1, 0.78, z),
          camera.Project(x1 - 0.45, 0.78, z)},
         lamp);

    // The plate: warped from a pre-rendered image of a fitting resolution.
    const auto& vt = truth.vehicles[car.truthIndex];
    const cv::Size2f mm = PlateSizeMm(vt.plate.style);
    const double pw = mm.width / 1000.0, ph = mm.height / 1000.0;
    const double plateY = car.plateHeightM;
    const std::vector<cv::Point2f> dst = {
        camera.Project(car.lane - pw / 2, plateY + ph / 2, z), camera.Project(car.lane + pw / 2, plateY + ph / 2, z),
        camera.Project(car.lane + pw / 2, plateY - ph / 2, z), camera.Project(car.lane - pw / 2, plateY - ph / 2, z)};
    const cv::Rect box = BoundsOf(dst) & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (box.width < 2 || box.height < 2)
        return;
    const double targetWidth = cv::norm(dst[1] - dst[0]);
    cv::Mat source = car.plateImage;
    // Halving first keeps the warp from skipping over fine strokes. An image 1000 wide for a
    // target of 100 goes to 500 and then 250, where it stops.
    while (source.cols > targetWidth * 2.5 && source.cols > 32)
        cv::pyrDown(source, source);
    if (config.motionBlur) {
        const double dz = car.velocity / config.fps;
        const double shift = cv::norm(camera.Project(car.lane, plateY, z + dz) - camera.Project(car.lane, plateY, z));
        // A tenth of the plate's movement in one frame is taken as the smear and converted to rows
        // of the source image. A shift of 20 pixels, 80 source rows and a plate 40 pixels high
        // give 0.1 * 20 * 80 / 40 = 4.
        const int length =
            static_cast<int>(std::lround(0.1 * shift * source.rows / std::max(1.0, cv::norm(dst[3] - dst[0]))));
        if (length >= 2) {
            // A single column whose weights add up to 1, so the blur runs vertically and keeps the
            // brightness.
            cv::Mat kernel = cv::Mat::ones(length, 1, CV_32F) / static_cast<float>(length);
            // The result needs its own image: if no halving took place, source still shares its
            // pixels with car.plateImage, and later frames would be blurred again.
            cv::Mat blurred;
            cv::filter2D(source, blurred, -1, kernel);
            source = blurred;
        }
    }
    const std::vector<cv::Point2f> src = {{0, 0},
                                          {static_cast<float>(source.cols), 0},
                                          {static_cast<float>(source.cols), static_cast<float>(source.rows)},
                                          {0, static_cast<float>(source.rows)}};
    std::vector<cv::Point2f> local;
    for (const auto& p : dst)
        local.emplace_back(p.x - box.x, p.y - box.y);
    const cv::Mat h = cv::getPerspectiveTransform(src, local);
    cv::Mat warped, mask;
    cv::warpPerspective(source, warped, h, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // A white image put through the same warp shows how much of each pixel the plate covers, which
    // keeps the area around a slanted plate untouched.
    cv::warpPerspective(cv::Mat(source.size(), CV_8U, cv::Scalar(255)), mask, h, box.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT);
    cv::Mat region = bgr(box);
    for (int y = 0; y < region.rows; ++y) {
        auto* px = region.ptr<cv::Vec3b>(y);
        const auto* w = warped.ptr<cv::Vec3b>(y);
        const auto* a = mask.ptr<uint8_t>(y);
        for (int x = 0; x < region.cols; ++x)
            for (int c = 0; c < 3; ++c)
                px[x][c] = static_cast<uint8_t>((px[x][c] * (255 - a[x]) + w[x][c] * a[x]) / 255);
    }
}

bool SceneGenerator::Next(cv::Mat& bgr)
{
    if (frameIndex >= config.frames)
        return false;
    // Plates are rendered on the first call only and then reused for the whole scene.
    if (cars.front().plateImage.empty()) {
        for (auto& car : cars) {
            // Rendered once, a little sharper than the largest size it will appear at.
            const double nearWidthPx = camera.focal * 0.52 / camera.DepthOf(car.plateHeightM, nearZ - 2);
            car.plateImage =
                RenderPlate(truth.vehicles[car.truthIndex].plate, std::max(0.5, 2.0 * nearWidthPx / 520.0));
        }
    }
    if (background.empty()) {
        // Drawn on first use: a generator made only for its truth skips the street.
        background.create(config.height, config.width, CV_8UC3);
        DrawBackground(background);
    }
    // A copy is drawn on, so the stored background stays free of vehicles.
    background.copyTo(bgr);
    // Far cars first so nearer ones cover them.
    std::vector<std::pair<double, const Car*>> visible;
    for (const auto& car : cars) {
        if (frameIndex < car.startFrame || frameIndex > car.endFrame)
            continue;
        visible.emplace_back(car.z0 + car.velocity * (frameIndex - car.startFrame) / config.fps, &car);
    }
    std::sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [z, car] : visible)
        DrawCar(bgr, *car, z, true);
    // The post is drawn after the vehicles so that it covers them.
    if (config.occlusion) {
        const int w = std::max(2, static_cast<int>(config.width * 0.012));
        cv::rectangle(bgr, cv::Rect(static_cast<int>(postX), 0, w, static_cast<int>(config.height * 0.8)),
                      cv::Scalar(60, 60, 65), cv::FILLED);
    }
    if (config.lightingChanges) {
        const double t = frameIndex / config.fps;
        // Brightness swings between 0.75 and 1.25 of normal with a period of 7 seconds. Values
        // pushed above 255 are cut off there.
        const double gain = 1.0 + 0.25 * std::sin(2 * CV_PI * t / 7.0);
        bgr.convertTo(bgr, -1, gain, 0);
    }
    if (config.noiseSigma > 0) {
        // Noise and sum are held in signed 16 bits because noise can be negative: 3 - 10 stays -7
        // until the conversion back to 8 bits turns it into 0. It is added after the brightness
        // change, so its strength does not vary with the light.
        noise.create(bgr.size(), CV_16SC3);
        pixelNoise.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(config.noiseSigma));
        cv::Mat wide;
        bgr.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(bgr, CV_8UC3);
    }
    ++frameIndex;
    return true;
}

// The record is complete once the constructor has run, so this can be called without drawing a
// single frame.
std::string SceneGenerator::TruthJson() const
{
    Json::Value root;
    root["width"] = config.width;
    root["height"] = config.height;
    root["fps"] = config.fps;
    root["frames"] = config.frames;
    root["seed"] = config.seed;
    root["surroundings"] = config.surroundings ? "street" : "plain";
    Json::Value cal;
    for (const auto& p : truth.calibration.corners) {
        Json::Value pt(Json::arrayValue);
        pt.append(p.x);
        pt.append(p.y);
        cal["corners"].append(pt);
    }
    cal["widthM"] = truth.calibration.widthM;
    cal["lengthM"] = truth.calibration.lengthM;
    cal["plane"] = "road";
    root["calibration"] = cal;
    Json::Value cam;
    cam["heightM"] = camera.height;
    cam["tiltDegrees"] = camera.tilt * 180 / CV_PI;
    cam["focalPixels"] = camera.focal;
    root["camera"] = cam;
    // Set as an array up front so that a scene without vehicles gives an empty list instead of
    // null; the sightings below are treated the same way.
    root["vehicles"] = Json::arrayValue;
    for (const auto& v : truth.vehicles) {
        Json::Value jv;
        jv["id"] = v.id;
        jv["text"] = v.plate.text;
        jv["country"] = v.plate.country;
        jv["kind"] = v.kind;
        jv["plateHeightM"] = v.plateHeightM;
        jv["direction"] = v.direction;
        jv["speedMps"] = v.speedMps;
        jv["sightings"] = Json::arrayValue;
        for (const auto& s : v.sightings) {
            Json::Value js;
            js["frame"] = s.frame;
            js["timeMs"] = Json::UInt64(s.timeMs);
            // The box is written as x, y, width and height, and may reach outside the picture for
            // a plate cut by its edge.
            js["box"].append(s.box.x);
            js["box"].append(s.box.y);
            js["box"].append(s.box.width);
            js["box"].append(s.box.height);
            js["occluded"] = s.occluded;
            jv["sightings"].append(js);
        }
        root["vehicles"].append(jv);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    return Json::writeString(builder, root);
}

} // namespace SceneGen
