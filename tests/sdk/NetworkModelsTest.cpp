/*
 * Checks the plate networks on disk and the rules their manifests must meet to be loaded. The
 * first test compares each manifest with its ONNX file and runs the network once in OpenCV.
 * BrokenNetworks copies the good files to a temporary folder, where the tests spoil one at a time
 * and expect PlateNetworks::Load to throw. The last test needs no files: it checks how a raw score
 * is turned into a reliability.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "Networks/NetworkModels.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers::Internal;
namespace fs = std::filesystem;

namespace {

std::string Sha256(const std::string& path)
{
    std::string digest;
    CryptoPP::SHA256 hash;
    // Passing true pumps the whole file through the chain during construction, so digest is
    // complete once the statement ends. Each filter owns the one attached to it, so the objects
    // made with new need no delete. The false asks for lower-case hex digits, and the comparison
    // with the manifest is case-sensitive.
    CryptoPP::FileSource(
        path.c_str(), true,
        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

// What the committed networks promise: the files their manifests name, with those
// checksums, loading in OpenCV and giving outputs of the shapes the SDK reads.
TEST(NetworkModels, CommittedNetworksMatchTheirManifestsAndLoad)
{
    struct Case {
        const char* manifest;
        std::vector<int> input;
        std::vector<int> output;
    };
    // Shapes are ordered batch, channel, height, width. The finder's output is a quarter of its
    // input each way: 288 / 4 = 72 and 512 / 4 = 128. The reader gives 32 steps of 37 classes, the
    // 36 letters and digits plus the blank.
    for (const auto& c : {Case{"plate_finder.json", {1, 1, 288, 512}, {1, 6, 72, 128}},
                          Case{"plate_reader.json", {1, 1, 32, 128}, {1, 32, 37}},
                          Case{"plate_verifier.json", {1, 1, 48, 96}, {1, 1}}}) {
        const fs::path folder = OVN_SOURCE_NETWORKS_DIR;
        cv::FileStorage manifest((folder / c.manifest).string(), cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
        ASSERT_TRUE(manifest.isOpened()) << c.manifest;
        const std::string file = (folder / static_cast<std::string>(manifest["file"])).string();
        EXPECT_EQ(Sha256(file), static_cast<std::string>(manifest["sha256"])) << c.manifest;
        EXPECT_FALSE(static_cast<std::string>(manifest["command"]).empty()) << c.manifest;
        EXPECT_FALSE(manifest["figures"].empty()) << c.manifest;
        EXPECT_EQ(static_cast<int>(manifest["inputWidth"]), c.input[3]);
        EXPECT_EQ(static_cast<int>(manifest["inputHeight"]), c.input[2]);

        auto net = cv::dnn::readNetFromONNX(file);
        // A constant grey input is enough, since only the output's shape is checked and not its
        // values.
        net.setInput(cv::Mat(c.input, CV_32F, cv::Scalar(0.5)));
        const cv::Mat out = net.forward();
        ASSERT_EQ(out.dims, static_cast<int>(c.output.size())) << c.manifest;
        for (int d = 0; d < out.dims; ++d)
            EXPECT_EQ(out.size[d], c.output[d]) << c.manifest << " dimension " << d;
    }
    EXPECT_NO_THROW(PlateNetworks::Load(SdkTest::NetworksDir()));
}

class BrokenNetworks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the test's name, so tests of this fixture do not disturb each other
        // when they run in parallel. What an aborted run left behind is removed first.
        folder = fs::temp_directory_path() /
                 ("ovn-networks-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : {"plate_finder.json", "plate_finder.onnx", "plate_reader.json", "plate_reader.onnx",
                                 "plate_verifier.json", "plate_verifier.onnx"})
            fs::copy_file(fs::path(SdkTest::NetworksDir()) / name, folder / name);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Load reads it.
    void Write(const char* name, const std::string& text) const { std::ofstream(folder / name) << text; }

    fs::path folder;
};

TEST_F(BrokenNetworks, EachFaultIsRefusedWithItsReason)
{
    // Left open on purpose: the calibration cases append their own two arrays and the closing
    // brace, so nothing but the calibration differs from a good manifest.
    const std::string reader = R"({"file": "plate_reader.onnx", "inputWidth": 128, "inputHeight": 32,
        "alphabet": "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "blank": 0,)";
    struct Case {
        const char* manifest;
        std::string text;
        const char* reason;
    };
    // Each case has one manifest replaced and names a word that the error must contain. The
    // calibration cases have raw knots falling from 0.5 to 0.1 and a reliability of 1.5, above 1.
    // The last case leaves the manifest empty, so the error has to name the file itself.
    const Case cases[] = {
        {"plate_reader.json", reader + R"("calibrationRaw": [0.5, 0.1], "calibrationReliability": [0, 1]})",
         "calibration"},
        {"plate_reader.json", reader + R"("calibrationRaw": [0, 1], "calibrationReliability": [0, 1.5]})",
         "calibration"},
        {"plate_reader.json",
         R"({"file": "plate_reader.onnx", "inputWidth": 128, "inputHeight": 32, "alphabet": "0123456789abc", "blank": 0,
             "calibrationRaw": [0, 1], "calibrationReliability": [0, 1]})",
         "alphabet"},
        {"plate_finder.json",
         R"({"file": "../plate_finder.onnx", "inputWidth": 512, "inputHeight": 288, "stride": 4, "padValue": 0.5,
             "scoreThreshold": 0.3})",
         "same folder"},
        {"plate_finder.json",
         R"({"file": "plate_finder.onnx", "inputWidth": 512, "inputHeight": 288, "stride": 5, "padValue": 0.5,
             "scoreThreshold": 0.3})",
         "strides"},
        {"plate_finder.json", R"({"file": "plate_finder.onnx", "inputWidth": "wide"})", "inputWidth"},
        {"plate_finder.json", "not json at all", "JSON"},
        {"plate_verifier.json",
         R"({"file": "plate_verifier.onnx", "inputWidth": 96, "inputHeight": 48, "span": 0, "threshold": 0.2})",
         "span"},
        {"plate_verifier.json",
         R"({"file": "plate_verifier.onnx", "inputWidth": 96, "inputHeight": 48, "span": 3, "threshold": 2})",
         "threshold"},
        {"plate_verifier.json", "", "plate_verifier.json"},
    };
    for (const auto& c : cases) {
        // Restores the good files before each case; otherwise the fault of an earlier case could
        // be the one reported for a later one.
        SetUp();
        Write(c.manifest, c.text);
        try {
            PlateNetworks::Load(folder.string());
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(BrokenNetworks, OnlyRegularFilesAreRead)
{
    // A directory under the network's name exists but cannot be read as a file. It stays empty, so
    // the plain fs::remove below can delete it.
    fs::remove(folder / "plate_reader.onnx");
    fs::create_directory(folder / "plate_reader.onnx");
    EXPECT_THROW(PlateNetworks::Load(folder.string()), std::runtime_error);
    fs::remove(folder / "plate_reader.onnx");
    // /dev/zero never ends, so a loader that read until the end of the file would hang or run out
    // of memory here. The link has to be followed to see that its target is not a regular file.
    fs::create_symlink("/dev/zero", folder / "plate_reader.onnx");
    EXPECT_THROW(PlateNetworks::Load(folder.string()), std::runtime_error);
    EXPECT_THROW(PlateNetworks::Load((folder / "missing").string()), std::runtime_error);
}

TEST(ReaderCalibration, InterpolatesBetweenKnotsAndClampsOutside)
{
    ReaderSettings settings;
    settings.calibrationRaw = {0.2f, 0.6f, 0.9f};
    settings.calibrationReliability = {0.1f, 0.5f, 0.95f};
    // 0.4 lies halfway between the knots 0.2 and 0.6, so it gives (0.1 + 0.5) / 2 = 0.3; 0.75 lies
    // halfway between 0.6 and 0.9 and gives (0.5 + 0.95) / 2 = 0.725. Outside the knots the end
    // values hold: 0 gives 0.1 and 1 gives 0.95.
    const std::pair<float, float> cases[] = {{0.f, 0.1f},  {0.2f, 0.1f},    {0.4f, 0.3f},
                                             {0.6f, 0.5f}, {0.75f, 0.725f}, {1.f, 0.95f}};
    for (const auto& [raw, expected] : cases)
        EXPECT_NEAR(settings.Reliability(raw), expected, 1e-5f) << raw;
}

} // namespace
