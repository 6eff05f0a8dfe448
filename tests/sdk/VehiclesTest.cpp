/*
 * Runs the vehicle recognizer, the vehicle detector and the colour naming on pictures drawn in
 * memory, where the position, colour and timing of each shape are known. The recognizer tests
 * start from plate corners, get a vehicle rectangle from them and pass it on to the colour and
 * model calls. The detector tests push one frame after another, since tracks build up across
 * calls: the scene stays still long enough to become background before a bright block appears.
 * Results are mostly checked as bounds, so small shifts in the estimates do not fail them.
 */
#include <gtest/gtest.h>

#include "SdkTestSupport.h"
#include "Vehicles/VehicleRecognizer.h"

using namespace VimoraNumbers;
using namespace SdkTest;

namespace {

using F = VimoraRecognitionFactory;

// Each patch holds one base colour in OpenCV's blue, green, red order, so {30, 30, 200} is red.
TEST(ColourName, DominantColourOfBgrPixels)
{
    struct Case {
        cv::Scalar bgr;
        const char* name;
    };
    for (const auto& c : {Case{{30, 30, 200}, "red"}, Case{{200, 60, 30}, "blue"}, Case{{40, 160, 40}, "green"},
                          Case{{30, 200, 220}, "yellow"}, Case{{20, 120, 240}, "orange"},
                          Case{{240, 240, 240}, "white"}, Case{{20, 20, 20}, "black"}, Case{{120, 120, 125}, "gray"}}) {
        // The patch has 40 rows of 60 pixels. The white strip covers 8 rows, 480 of 2400 pixels or
        // a fifth, so an average over the patch would shift while the dominant colour stays.
        cv::Mat patch(40, 60, CV_8UC3, c.bgr);
        // A minority of other pixels does not change the answer.
        patch(cv::Rect(0, 0, 60, 8)).setTo(cv::Scalar(255, 255, 255));
        EXPECT_EQ(Internal::ColourName(patch), c.name) << c.name;
    }
    // A picture without pixels must give an empty name, not an exception or a default colour.
    EXPECT_EQ(Internal::ColourName(cv::Mat()), "");
}

TEST(VehicleRecognizer, ReadsColourAroundAPlateAndStaysInTheFrame)
{
    auto recognizer = F::buildVehicleRecognizer(F::buildVehicleRecognizerInferenceEngine(
        0, "", "", BrandModelNeuralType::ForSngLight, NNPreferredBackend::CPU, 0, true));
    ASSERT_NE(recognizer, nullptr);
    cv::Mat bgr(720, 1280, CV_8UC3, cv::Scalar(90, 90, 90));
    // The car covers x 400 to 799 and y 250 to 579 on a grey ground, so the plate below lies well
    // inside it, in its lower half.
    cv::rectangle(bgr, cv::Rect(400, 250, 400, 330), cv::Scalar(40, 40, 190), cv::FILLED); // a red car
    const std::vector<Point> plate = {{560, 480}, {660, 480}, {660, 502}, {560, 502}};
    const Frame frame = BgrFrame(bgr);

    const Rect vehicle =
        recognizer->vehicleRectByPlate(frame, plate, 0, PlateCountry::Germany, false, RussianNumberType::Private);
    // These four bounds only require the rectangle to contain the plate; its exact size is left to
    // the estimate. The colour check then needs it to lie mostly on the red area.
    EXPECT_LE(vehicle.x, 560);
    EXPECT_GE(vehicle.x + vehicle.width, 660);
    EXPECT_LE(vehicle.y, 480);
    EXPECT_GE(vehicle.y + vehicle.height, 502);
    EXPECT_EQ(recognizer->color(frame, vehicle), "red");

    // A plate at the picture's edge gives a rectangle clipped to the picture.
    const std::vector<Point> corner = {{1200, 690}, {1279, 690}, {1279, 719}, {1200, 719}};
    const Rect clipped =
        recognizer->vehicleRectByPlate(frame, corner, 0, PlateCountry::USA, false, RussianNumberType::Unknown);
    // The plate touches the last column, 1279, and the last row, 719, so a rectangle with a margin
    // around it would leave the picture. The sums may equal 1280 and 720 because x + width is one
    // past the last column.
    EXPECT_GE(clipped.x, 0);
    EXPECT_LE(clipped.x + clipped.width, 1280);
    EXPECT_LE(clipped.y + clipped.height, 720);

    const auto models = recognizer->brandModel(frame, vehicle, PlateCountry::Germany);
    // ASSERT rather than EXPECT, because models[0] below must not be read from an empty list.
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].brand, "Unknown");
    EXPECT_EQ(models[0].model, "Unknown");
    EXPECT_LT(models[0].confidence, 0.5f); // an outline is no strong evidence
    // A rectangle of 2 by 2 pixels yields no entry at all, unlike the usable rectangle above,
    // which yields one entry named "Unknown".
    EXPECT_TRUE(recognizer->brandModel(frame, {0, 0, 2, 2}, PlateCountry::Germany).empty());
}

TEST(VehicleRecognizer, HeadlightsFromLampBrightness)
{
    auto recognizer = F::buildVehicleRecognizer(F::buildVehicleRecognizerInferenceEngine(
        0, "", "", BrandModelNeuralType::ForSngLight, NNPreferredBackend::CPU, 0, true));
    cv::Mat dark(720, 1280, CV_8U, cv::Scalar(60));
    // The clone is needed because copying a cv::Mat shares its pixels: lamps drawn on a plain copy
    // would also appear in "dark".
    cv::Mat lit = dark.clone();
    // Plate 104 px wide for 0.52 m: 200 px a metre; lamps 0.65 m either side, 0.25 m up.
    const std::vector<Point> plate = {{588, 400}, {692, 400}, {692, 422}, {588, 422}};
    // The plate's centre is (640, 411). At 200 px a metre the lamps sit 0.65 * 200 = 130 px to
    // each side, at x 510 and 770, and 0.25 * 200 = 50 px higher, at y 361.
    for (int side : {-1, 1})
        cv::circle(lit, {640 + side * 130, 361}, 40, cv::Scalar(255), cv::FILLED);
    // Keeps the country and the three thresholds fixed, so the results below differ only through
    // the picture and the plate corners.
    const auto status = [&](const cv::Mat& m, const std::vector<Point>& corners) {
        return recognizer->headlights(GreyFrame(m), corners, 0, PlateCountry::Germany, false,
                                      RussianNumberType::Private, 0.5f, 0.95f, 0.6f);
    };
    EXPECT_EQ(status(dark, plate), HeadlightStatusV2::Off);
    EXPECT_NE(status(lit, plate), HeadlightStatusV2::Off);
    // Without corners there is nothing to place the lamps by, so even a lit picture must give
    // Unknown and not Off.
    EXPECT_EQ(status(lit, {}), HeadlightStatusV2::Unknown);
    // This plate has the same size but runs to x 1354 and y 722, beyond the 1280 by 720 picture.
    // The answer must again be Unknown, as Off would claim that the lamps had been seen.
    const std::vector<Point> offPicture = {{1250, 700}, {1354, 700}, {1354, 722}, {1250, 722}};
    EXPECT_EQ(status(lit, offPicture), HeadlightStatusV2::Unknown);
}

// Follows one block from its first frame to the end of its track. It is visible in frames 80 to 99
// and moves 8 px a frame, and the ten empty frames after it give the detector time to close the
// track.
TEST(VehicleDetector, MovingBlockIsTrackedAndMarkedWhenAPlateIsInside)
{
    auto detector = F::buildVehicleDetector(F::buildVehicleInferenceEngine(0, "", "", NNPreferredBackend::CPU, 0, true),
                                            true, {1, 0.5f, 0.5f, {}}, {});
    ASSERT_NE(detector, nullptr);
    cv::Mat grey(360, 640, CV_8U);
    std::vector<VehicleTrack> finished;
    uint64_t mark = 0;
    // The background is learnt over the first frames; then a car drives through.
    for (int f = 0; f < 110; ++f) {
        grey.setTo(100);
        const bool present = f >= 80 && f < 100;
        // Computed for every frame but drawn only while present; before frame 80 the x would be
        // partly negative. At frame 99 the car spans x 252 to 391, still inside the 640 px
        // picture.
        const cv::Rect car(100 + (f - 80) * 8, 120, 140, 100);
        std::vector<PlateResult> plates;
        if (present) {
            cv::rectangle(grey, car, cv::Scalar(220), cv::FILLED);
            PlateResult p;
            // The plate lies inside the car and is reported in frame 90 alone: the car is then at
            // x 180 to 319 and the plate at x 230 to 269. One sighting must be enough to mark the
            // whole track.
            p.rect = {car.x + 50, car.y + 70, 40, 10};
            if (f == 90)
                plates.push_back(p);
        }
        // A track is handed out by the call that finishes it, so the results of all frames have to
        // be gathered.
        for (auto& t : detector->pushFrame(GreyFrame(grey, 1000 + f * 40), plates, mark))
            finished.push_back(t);
        // pushFrame sets the mark to the value given to the frame, here 1000 plus 40 for each
        // frame.
        EXPECT_EQ(mark, 1000u + f * 40);
        // Frame 95 is the car's sixteenth, so its track must be open and listed exactly once.
        if (f == 95) {
            EXPECT_EQ(detector->unfinalizedTracks(mark).size(), 1u);
        }
    }
    // The track has to finish through pushFrame alone, within frames 100 to 109. That is why
    // finalizeTracks, called last, must find nothing left to return.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].hasTrackLicensePlate);
    EXPECT_GE(finished[0].vehicles.size(), 10u);
    EXPECT_TRUE(detector->finalizeTracks().empty());
}

TEST(VehicleDetector, RegionsLimitWhereVehiclesAreSeen)
{
    // The allowed region ends at x 320. The block is drawn in frames 50 to 59 with its left edge
    // at 470 to 479, so it never touches the region.
    const Polyline leftHalf = {{0, 0}, {320, 0}, {320, 360}, {0, 360}};
    auto detector = F::buildVehicleDetector(F::buildVehicleInferenceEngine(0, "", "", NNPreferredBackend::CPU, 0, true),
                                            true, {}, {leftHalf});
    cv::Mat grey(360, 640, CV_8U);
    uint64_t mark = 0;
    for (int f = 0; f < 60; ++f) {
        grey.setTo(100);
        if (f >= 50)
            cv::rectangle(grey, cv::Rect(420 + f, 100, 120, 100), cv::Scalar(220), cv::FILLED);
        detector->pushFrame(GreyFrame(grey), {}, mark);
    }
    EXPECT_TRUE(detector->unfinalizedTracks(mark).empty());
}

TEST(VehicleDetector, BriefFlickersMakeNoVehicle)
{
    // A patch of light or shadow for a few frames is no vehicle; a car that stays is one.
    for (const int frames : {2, 4, 12}) {
        // A new detector for each length, so that neither the learnt background nor a track
        // carries over from the previous run.
        auto detector = F::buildVehicleDetector(
            F::buildVehicleInferenceEngine(0, "", "", NNPreferredBackend::CPU, 0, true), true, {}, {});
        cv::Mat grey(360, 640, CV_8U);
        uint64_t mark = 0;
        std::size_t finished = 0, liveAtMost = 0;
        for (int f = 0; f < 100; ++f) {
            grey.setTo(100);
            if (f >= 80 && f < 80 + frames)
                cv::rectangle(grey, cv::Rect(100 + (f - 80) * 8, 120, 140, 100), cv::Scalar(220), cv::FILLED);
            finished += detector->pushFrame(GreyFrame(grey, 1000 + f * 40), {}, mark).size();
            // The peak is taken after every frame, because a track that has finished no longer
            // shows in the list at the end.
            liveAtMost = std::max(liveAtMost, detector->unfinalizedTracks(mark).size());
        }
        // Adds tracks still open after the last frame, so none escapes the count.
        finished += detector->finalizeTracks().size();
        // Gives 0 for 2 and 4 frames and 1 for 12. A short flicker must not even show up as an
        // unfinished track, so the same number applies to liveAtMost.
        const std::size_t expected = frames >= 5 ? 1 : 0;
        EXPECT_EQ(finished, expected) << frames << " frames";
        EXPECT_EQ(liveAtMost, expected) << frames << " frames";
    }
}

} // namespace
