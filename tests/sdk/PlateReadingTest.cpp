#include <random>

#include <gtest/gtest.h>

#include "Plates/PlateReader.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers;
using namespace SdkTest;

namespace {

struct ReadCase {
    const char* country;
    uint32_t seed;
    int plateWidth;
};

class PlateReading : public ::testing::TestWithParam<ReadCase> {};

// The detector is given all countries, so the text must come out right without a hint of where the
// plate is from.
TEST_P(PlateReading, GeneratedPlateIsReadExactlyWhereItIs)
{
    const auto param = GetParam();
    std::mt19937 rng(param.seed);
    const auto plate = SceneGen::RandomPlate(rng, param.country);
    cv::Rect where;
    const cv::Mat bgr = SceneWithPlate(plate, {1280, 720}, {400, 300}, param.plateWidth, &where);
    const cv::Mat grey = VideoLuma(bgr);
    auto detector = PlateDetector(AllCountries());
    ASSERT_NE(detector, nullptr);
    // pushFrame writes to this variable: it starts at 0 and must come back as 77, the label of the
    // frame.
    uint64_t label = 0;
    detector->pushFrame(GreyFrame(grey, 77), label);
    EXPECT_EQ(label, 77u);
    const auto plates = detector->currentPlates();
    ASSERT_EQ(plates.size(), 1u) << plate.text;
    EXPECT_EQ(plates[0].text, plate.text);
    EXPECT_GT(plates[0].reliability, 0.3f);
    EXPECT_GE(IoU(plates[0].rect, where), 0.5) << plate.text;
    ASSERT_EQ(plates[0].points.size(), 4u);
    // Corner 0 to corner 1 runs right along the top edge and corner 1 to corner 2 down the right
    // side, so these two checks fix the order of the corners.
    EXPECT_LT(plates[0].points[0].x, plates[0].points[1].x);
    EXPECT_LT(plates[0].points[1].y, plates[0].points[2].y);
    // The corners are the plate's own edges, not the finder's looser box: speeds measure plates by them.
    EXPECT_NEAR(plates[0].points[1].x - plates[0].points[0].x, where.width, 0.03 * where.width) << plate.text;
    EXPECT_EQ(plates[0].frameLabel, 77u);
    EXPECT_EQ(plates[0].timestampMicrosecond, 77000u);
}

INSTANTIATE_TEST_SUITE_P(Countries, PlateReading,
                         ::testing::Values(ReadCase{"Russia", 1, 220}, ReadCase{"Russia", 2, 140},
                                           ReadCase{"Germany", 3, 200}, ReadCase{"France", 4, 180},
                                           ReadCase{"Spain", 5, 160}, ReadCase{"Netherlands", 6, 200},
                                           ReadCase{"Poland", 7, 220}, ReadCase{"USA", 8, 150},
                                           ReadCase{"Brazil", 9, 170},
                                           // close-ups, far wider than plates in traffic
                                           ReadCase{"Germany", 12, 440}, ReadCase{"Russia", 13, 400}));

TEST(PlateReadingFrames, BgrGreyAndStridedFramesReadTheSame)
{
    std::mt19937 rng(11);
    const auto plate = SceneGen::RandomPlate(rng, "Germany");
    // The odd size 641 by 359 brings out code that takes rows to be aligned or dimensions to be
    // even.
    const cv::Mat bgr = SceneWithPlate(plate, {641, 359}, {200, 150}, 200);
    const cv::Mat grey = VideoLuma(bgr);
    // A wider buffer whose rows carry padding after the picture.
    cv::Mat padded(grey.rows, grey.cols + 37, CV_8U, cv::Scalar(255));
    grey.copyTo(padded(cv::Rect(0, 0, grey.cols, grey.rows)));
    // A view into the wider buffer: its rows are 641 pixels wide but 641 + 37 = 678 bytes apart.
    // Code that ignored the step would shear the picture and take in the white padding.
    const cv::Mat strided = padded(cv::Rect(0, 0, grey.cols, grey.rows));

    std::vector<float> reliabilities;
    for (const Frame& frame : {GreyFrame(grey), BgrFrame(bgr), GreyFrame(strided)}) {
        // A new detector for each frame, so that the second and third readings gain nothing from
        // the tracks of the first.
        auto detector = PlateDetector({PlateCountry::Germany});
        uint64_t label = 0;
        detector->pushFrame(frame, label);
        const auto plates = detector->currentPlates();
        ASSERT_EQ(plates.size(), 1u);
        EXPECT_EQ(plates[0].text, plate.text);
        reliabilities.push_back(plates[0].reliability);
    }
    // Video luma is as sure as the colour picture it came from.
    EXPECT_NEAR(reliabilities[0], reliabilities[1], 0.02f);
    EXPECT_NEAR(reliabilities[2], reliabilities[1], 0.02f);
}

// A detection is allowed here, but it must stay below a reliability of 0.5. An empty result passes
// as well.
TEST(PlateReadingFrames, PicturesWithoutPlatesGiveNone)
{
    cv::Mat flat(720, 1280, CV_8U, cv::Scalar(120));
    cv::Mat noise(720, 1280, CV_8U);
    cv::randu(noise, 0, 255);
    cv::Mat stripes(720, 1280, CV_8U, cv::Scalar(0));
    // White lines one pixel wide in every eighth column give strong, regular vertical edges, much
    // like a row of character strokes.
    for (int x = 0; x < stripes.cols; x += 8)
        stripes.col(x).setTo(255);
    for (const cv::Mat* m : {&flat, &noise, &stripes}) {
        auto detector = PlateDetector(AllCountries());
        uint64_t label = 0;
        detector->pushFrame(GreyFrame(*m), label);
        for (const auto& p : detector->currentPlates())
            EXPECT_LT(p.reliability, 0.5f) << p.text; // noise may look like glyphs, never like a sure plate
    }
}

TEST(PlateReadingRegions, PlatesOutsideEveryRegionAreNotReported)
{
    std::mt19937 rng(5);
    const auto plate = SceneGen::RandomPlate(rng, "Spain");
    const cv::Mat bgr = SceneWithPlate(plate, {1280, 720}, {800, 400}, 180);
    const cv::Mat grey = VideoLuma(bgr);
    // The two regions split the frame at x = 640. The plate is placed at x = 800, so it belongs to
    // the right one only.
    const Polyline left = {{0, 0}, {640, 0}, {640, 720}, {0, 720}};
    const Polyline right = {{640, 0}, {1280, 0}, {1280, 720}, {640, 720}};
    const Polyline line = {{0, 0}, {1280, 720}}; // encloses nothing, so it is no region

    struct Case {
        std::vector<Polyline> regions;
        std::size_t expected;
    };
    // Being inside one of several regions is enough. A list that holds only the degenerate line
    // acts like an empty list: the whole frame counts and the plate is reported.
    for (const auto& c : {Case{{left}, 0}, Case{{right}, 1}, Case{{left, right}, 1}, Case{{line}, 1}, Case{{}, 1}}) {
        auto detector = PlateDetector({PlateCountry::Spain}, c.regions);
        uint64_t label = 0;
        detector->pushFrame(GreyFrame(grey), label);
        EXPECT_EQ(detector->currentPlates().size(), c.expected);
        detector->finalizeTracks();
    }
}

} // namespace

namespace {

// Takes the country's layout from a random plate with a fixed seed, then replaces the text and
// font. The region is left as generated, so a caller that prints one has to set it as well as the
// text.
SceneGen::PlateSpec PrintedPlate(const std::string& country, const std::string& text, int font)
{
    std::mt19937 rng(3);
    auto plate = SceneGen::RandomPlate(rng, country);
    plate.text = text;
    plate.display = text; // no printed gaps: the grouping cannot help
    plate.font = font;
    return plate;
}

// Reads a single frame with a fresh detector, so the result rests on this picture alone and not on
// agreement between frames.
std::vector<PlateResult> ReadAlone(const cv::Mat& bgr, const std::vector<PlateCountry>& countries)
{
    const cv::Mat grey = VideoLuma(bgr);
    auto detector = PlateDetector(countries);
    uint64_t label = 0;
    detector->pushFrame(GreyFrame(grey), label);
    return detector->currentPlates();
}

TEST(PlateReadingLookAlikes, ZeroAmongDigitsIsReadAsZeroWhenTheGapIsHidden)
{
    // "LX 09705" could be read "LXO 9705", which fits a Polish format too; a stroke font's
    // "0" and "O" differ by a hair, and no printed gap tells the groups. Where the hair is
    // too fine for the reader, the reading must at least not be sure.
    struct Case {
        const char* text;
        bool mustRead;
    };
    // "WB09381" has to be read exactly. For "LX09705" a wrong text is accepted as long as its
    // reliability stays below 0.5, while the right text passes with any reliability.
    for (const auto& c : {Case{"WB09381", true}, Case{"LX09705", false}}) {
        const auto plates = ReadAlone(
            SceneWithPlate(PrintedPlate("Poland", c.text, cv::FONT_HERSHEY_SIMPLEX), {1280, 720}, {400, 300}, 220),
            {PlateCountry::Poland});
        ASSERT_EQ(plates.size(), 1u) << c.text;
        if (c.mustRead) {
            EXPECT_EQ(plates[0].text, c.text);
        } else if (plates[0].text != c.text) {
            EXPECT_LT(plates[0].reliability, 0.5f) << "read surely as " << plates[0].text;
        }
    }
}

TEST(PlateReadingReliability, HiddenCharacterMakesTheReadingUnsure)
{
    std::mt19937 rng(21);
    const auto plate = SceneGen::RandomPlate(rng, "Germany");
    cv::Rect where;
    cv::Mat bgr = SceneWithPlate(plate, {1280, 720}, {400, 300}, 220, &where);
    // The clean plate is read first as a control: it must be right and fairly sure, so that a poor
    // reading below can be put down to the mud.
    const auto clean = ReadAlone(bgr, AllCountries());
    ASSERT_EQ(clean.size(), 1u);
    ASSERT_EQ(clean[0].text, plate.text);
    EXPECT_GT(clean[0].reliability, 0.4f);
    // Mud over the lower half of the last character: whatever is read there is a guess.
    const int charWidth = where.width / static_cast<int>(plate.text.size() + 3);
    cv::rectangle(bgr,
                  cv::Rect(where.x + where.width - charWidth * 2, where.y + where.height / 2, charWidth * 2 - 4,
                           where.height / 3),
                  cv::Scalar(70, 80, 90), cv::FILLED);
    // No plate at all or the right text also passes; only a wrong text has to be unsure.
    for (const auto& p : ReadAlone(bgr, AllCountries())) {
        if (p.text != plate.text) {
            EXPECT_LT(p.reliability, 0.5f) << p.text;
        }
    }
}

TEST(PlateReadingRegion, RegionDigitsTouchingThePlateEdgeAreRead)
{
    // The region box prints smaller digits, standing higher and close to the plate's
    // edges; at traffic sizes they touch the border and each other.
    struct Case {
        const char* display;
        const char* region;
        int font;
        int plateWidth;
    };
    for (const auto& c :
         {Case{"H944XO", "39", cv::FONT_HERSHEY_SIMPLEX, 90}, Case{"H061BC", "59", cv::FONT_HERSHEY_DUPLEX, 100},
          Case{"X974KH", "58", cv::FONT_HERSHEY_SIMPLEX, 110}}) {
        // The display text keeps the six main characters and the region is set apart, while the
        // expected text is both joined: "H944XO" and "39" must be read as "H944XO39".
        auto plate = PrintedPlate("Russia", c.display, c.font);
        plate.region = c.region;
        plate.text = std::string(c.display) + c.region;
        const auto plates =
            ReadAlone(SceneWithPlate(plate, {1280, 720}, {400, 300}, c.plateWidth), {PlateCountry::Russia});
        ASSERT_EQ(plates.size(), 1u) << plate.text;
        EXPECT_EQ(plates[0].text, plate.text);
    }
}

TEST(PlateReadingEdges, PlateFrameBesideTheRowIsNoCharacter)
{
    // A small, slightly soft plate: its dark frame edges stand as thin bars beside the
    // first and last characters, reaching past them above and below.
    std::mt19937 rng(6);
    // Only the look of the plate comes from the generator; the text and its printed gap are fixed
    // here.
    auto plate = SceneGen::RandomPlate(rng, "Poland");
    plate.display = "LX 09705";
    plate.text = "LX09705";
    cv::Rect where;
    const cv::Mat bgr = SceneWithPlate(plate, {640, 360}, {200, 150}, 80, &where);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // The blur softens the edges of a plate only 80 pixels wide, so that its frame can pass for
    // thin strokes.
    cv::GaussianBlur(grey, grey, {3, 3}, 0.6);
    const auto networks = Internal::PlateNetworks::Load(NetworksDir());
    // The reader is called directly with the true rectangle, so a failure here cannot come from
    // the finder's box.
    Internal::PlateReader reader(networks->reader, {PlateCountry::Poland});
    const auto reading = reader.Read(grey, {cv::Rect2f(where), 1.f, false});
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->text, plate.text);
}

} // namespace

namespace {

// A square plate printed on two rows, as motorcycles and some imported cars carry.
cv::Mat TwoRowPlate(const std::string& top, const std::string& bottom, int width)
{
    // Drawn at a fixed 280 by 200 pixels and scaled only at the end, so the proportions stay the
    // same at each width.
    cv::Mat plate(200, 280, CV_8UC3, cv::Scalar(235, 235, 235));
    cv::rectangle(plate, {0, 0, plate.cols, plate.rows}, cv::Scalar(25, 25, 25), 6);
    const auto row = [&](const std::string& text, int baseline) {
        const int font = cv::FONT_HERSHEY_DUPLEX;
        int unused = 0;
        const cv::Size size = cv::getTextSize(text, font, 1.0, 1, &unused);
        // The text is measured at scale 1 and then enlarged until it is 64 pixels high or 240
        // wide, whichever comes first. A long row thus becomes lower instead of running over the
        // border, with 20 pixels left on each side.
        const double scale = std::min(64.0 / size.height, 240.0 / size.width);
        const int thickness = static_cast<int>(std::lround(64 * 0.13));
        const int textWidth = static_cast<int>(size.width * scale);
        cv::putText(plate, text, {(plate.cols - textWidth) / 2, baseline}, font, scale, cv::Scalar(25, 25, 25),
                    thickness, cv::LINE_AA);
    };
    // putText takes the baseline, so with letters 64 pixels high the rows cover about 20 to 84 and
    // 112 to 176, which leaves a clear gap of 28 pixels between them.
    row(top, 84);
    row(bottom, 176);
    cv::Mat scaled;
    // With an empty size, resize works from the two factors: a width of 170 gives 170 / 280 =
    // 0.607 and so a height of about 121. INTER_AREA averages pixels, which keeps thin strokes
    // whole when shrinking.
    cv::resize(plate, scaled, {}, width / 280.0, width / 280.0, cv::INTER_AREA);
    return scaled;
}

// Where the two-row tests put their plate on a plain picture.
const cv::Point twoRowPlaceAt{500, 300};

cv::Mat PlainSceneWith(const cv::Mat& plate)
{
    cv::Mat bgr(720, 1280, CV_8UC3, cv::Scalar(90, 95, 100));
    plate.copyTo(bgr(cv::Rect(twoRowPlaceAt, plate.size())));
    return bgr;
}

TEST(PlateReadingTwoRows, SquarePlateIsReadRowAfterRowAndMarked)
{
    struct Case {
        const char* top;
        const char* bottom;
        int width;
    };
    for (const auto& c : {Case{"KX", "4217", 170}, Case{"MTB", "562", 130}, Case{"RP", "8804", 220}}) {
        const cv::Mat plate = TwoRowPlate(c.top, c.bottom, c.width);
        const cv::Mat bgr = PlainSceneWith(plate);
        const auto plates = ReadAlone(bgr, AllCountries());
        ASSERT_EQ(plates.size(), 1u) << c.top << c.bottom;
        EXPECT_EQ(plates[0].text, std::string(c.top) + c.bottom);
        EXPECT_GE(IoU(plates[0].rect, cv::Rect(twoRowPlaceAt, plate.size())), 0.5);
        auto detector = PlateDetector(AllCountries());
        const cv::Mat grey = VideoLuma(bgr);
        uint64_t label = 0;
        for (uint64_t frame = 0; frame < 4; ++frame)
            detector->pushFrame(GreyFrame(grey, 1000 + 40 * frame), label);
        const auto live = detector->unfinalizedTracks();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_TRUE(live[0].doubleLine) << c.top << c.bottom;
    }
}

TEST(PlateReadingTwoRows, TwoRowsFittingNoFormatOfCountriesWithKnownFormatsAreNoPlate)
{
    // A shop's A-board lettered on two rows, read as a plate where any country may be allowed.
    const std::vector<PlateCountry> known = {PlateCountry::Russia, PlateCountry::Germany, PlateCountry::USA};
    const auto readings = [](const cv::Mat& plate, const std::vector<PlateCountry>& countries) {
        return ReadAlone(PlainSceneWith(plate), countries);
    };
    const cv::Mat sign = TwoRowPlate("24H", "SALE", 170);
    ASSERT_EQ(readings(sign, AllCountries()).size(), 1u) << "the sign must pass for a plate at all";
    EXPECT_TRUE(readings(sign, known).empty());

    // Plates of those countries still read, Russia's square ones included.
    struct Case {
        const char* top;
        const char* bottom;
    };
    for (const auto& c : {Case{"KX", "4217"}, Case{"1234", "AB77"}}) {
        const auto plates = readings(TwoRowPlate(c.top, c.bottom, 170), known);
        ASSERT_EQ(plates.size(), 1u) << c.top << c.bottom;
        EXPECT_EQ(plates[0].text, std::string(c.top) + c.bottom);
    }
}

} // namespace
