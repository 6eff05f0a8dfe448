/*
 * Loads the three plate networks from a folder and checks their settings before a detector is
 * built on them. For each network a Manifest parses a JSON file, NetworkBytes fetches the network
 * file it names, and FinderOf, ReaderOf or VerifierOf turns its values into typed settings. A
 * missing, mistyped or out-of-range value throws an error that carries the manifest's path, so
 * Load returns a full set or nothing. Reliability later converts a model's confidence with the
 * calibration knots checked here.
 */
#include "Networks/NetworkModels.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

#include <opencv2/core.hpp>

#include "Plates/PlateSymbols.h"

namespace VimoraNumbers::Internal {

namespace {

// Both limits, 64 MiB and 1 MiB, are compared with the file's size before any buffer is allocated.
constexpr long long maxNetworkBytes = 64LL << 20;
constexpr long long maxManifestBytes = 1LL << 20;

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Size of a regular file, or -1: a device, a pipe or a folder of that name is no model.
long long RegularFileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<long long>(info.st_size);
}

std::vector<unsigned char> ReadBytes(const std::string& path, long long limit)
{
    const long long size = RegularFileSize(path);
    // RegularFileSize's -1 is caught by the same test as an empty file.
    if (size <= 0 || size > limit)
        throw std::runtime_error(path + ": missing, empty, not a regular file or larger than " + std::to_string(limit) +
                                 " bytes");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    // read() fails when fewer than size bytes arrive, so a file that shrank after the size was
    // taken is refused rather than used half filled.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw std::runtime_error(path + ": cannot be read");
    return bytes;
}

// One parsed JSON manifest. Its getters check type and, where given, range, and throw on a bad
// value; a name that is absent yields an empty node, which fails the type check, so no setting
// silently falls back to a default.
class Manifest {
public:
    explicit Manifest(const std::string& path) : path(path)
    {
        const auto bytes = ReadBytes(path, maxManifestBytes);
        try {
            // With MEMORY the first argument is the JSON text itself, not a file name, so the size
            // and file type checks in ReadBytes cover what is parsed.
            storage.open(std::string(bytes.begin(), bytes.end()),
                         cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
        } catch (const cv::Exception& e) {
            throw std::runtime_error(path + ": not readable JSON: " + e.what());
        }
        if (!storage.isOpened())
            throw std::runtime_error(path + ": not readable JSON");
    }

    // Both bounds are inclusive. A number written with a fraction, such as 32.0, is stored as a
    // real and refused.
    int Int(const char* name, int low, int high) const
    {
        const auto node = storage[name];
        if (!node.isInt() || static_cast<int>(node) < low || static_cast<int>(node) > high)
            throw std::runtime_error(path + ": \"" + name + "\" must be a whole number from " + std::to_string(low) +
                                     " to " + std::to_string(high));
        return static_cast<int>(node);
    }

    float Real(const char* name, float low, float high) const
    {
        const auto node = storage[name];
        // Whole numbers pass too, so 1 may stand for 1.0. The range test is negated as a whole so
        // that NaN, for which every comparison is false, is refused as well.
        if (!(node.isReal() || node.isInt()) ||
            !(static_cast<double>(node) >= low && static_cast<double>(node) <= high))
            throw std::runtime_error(path + ": \"" + name + "\" must be a number from " + std::to_string(low) + " to " +
                                     std::to_string(high));
        return static_cast<float>(static_cast<double>(node));
    }

    std::string Text(const char* name) const
    {
        const auto node = storage[name];
        if (!node.isString())
            throw std::runtime_error(path + ": \"" + name + "\" must be a text");
        return static_cast<std::string>(node);
    }

    // Sets only an upper limit on the count; a lower one is the caller's business, as in ReaderOf.
    std::vector<float> Reals(const char* name, std::size_t maxCount) const
    {
        const auto node = storage[name];
        if (!node.isSeq() || node.size() > maxCount)
            throw std::runtime_error(path + ": \"" + name + "\" must be a list of at most " + std::to_string(maxCount) +
                                     " numbers");
        std::vector<float> values;
        for (const auto& item : node) {
            if (!(item.isReal() || item.isInt()))
                throw std::runtime_error(path + ": \"" + name + "\" holds something other than numbers");
            values.push_back(static_cast<float>(static_cast<double>(item)));
        }
        return values;
    }

    // The functions below use it to name the manifest in their own errors.
    const std::string path;

private:
    cv::FileStorage storage;
};

std::vector<unsigned char> NetworkBytes(const Manifest& manifest, const std::string& folder)
{
    const std::string file = manifest.Text("file");
    // The manifest names a file beside it, nothing elsewhere.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        throw std::runtime_error(manifest.path + ": \"file\" must name a file in the same folder");
    return ReadBytes(Join(folder, file), maxNetworkBytes);
}

FinderSettings FinderOf(const Manifest& m)
{
    FinderSettings s;
    s.inputWidth = m.Int("inputWidth", 32, 4096);
    s.inputHeight = m.Int("inputHeight", 32, 4096);
    s.stride = m.Int("stride", 1, 64);
    // With a stride of 8, a width of 640 gives 80 whole output cells, while 644 leaves 4 pixels
    // over and is refused.
    if (s.inputWidth % s.stride != 0 || s.inputHeight % s.stride != 0)
        throw std::runtime_error(m.path + ": the input size must be a whole number of strides");
    s.padValue = m.Real("padValue", 0.f, 1.f);
    s.scoreThreshold = m.Real("scoreThreshold", 0.01f, 1.f);
    return s;
}

ReaderSettings ReaderOf(const Manifest& m)
{
    ReaderSettings s;
    s.inputWidth = m.Int("inputWidth", 8, 1024);
    s.inputHeight = m.Int("inputHeight", 8, 1024);
    const std::string alphabet = m.Text("alphabet");
    // The network has one class more than the alphabet has symbols, so the blank may also sit
    // after the last symbol.
    s.blank = m.Int("blank", 0, static_cast<int>(alphabet.size()));
    // c counts classes and symbol counts letters; symbol stands still at the blank, so it stays
    // inside the alphabet. For the alphabet "AB", blank 0 gives -1, A, B and blank 2 gives A, B,
    // -1, with each letter stored as its index in plateSymbols.
    for (std::size_t c = 0, symbol = 0; c <= alphabet.size(); ++c) {
        if (static_cast<int>(c) == s.blank) {
            s.classSymbols.push_back(-1);
            continue;
        }
        const auto at = plateSymbols.find(alphabet[symbol++]);
        if (at == std::string_view::npos)
            throw std::runtime_error(m.path + ": the alphabet holds a symbol plates do not carry");
        s.classSymbols.push_back(static_cast<int>(at));
    }
    s.calibrationRaw = m.Reals("calibrationRaw", 256);
    s.calibrationReliability = m.Reals("calibrationReliability", 256);
    const auto& raw = s.calibrationRaw;
    const auto& rel = s.calibrationReliability;
    const bool inRange = std::all_of(rel.begin(), rel.end(), [](float r) { return r >= 0.f && r <= 1.f; });
    // Reliability() relies on these checks: it reads the first and last knots unasked, searches
    // raw by bisection and uses one index for both lists. Equal neighbours count as sorted.
    if (raw.size() < 2 || raw.size() != rel.size() || !std::is_sorted(raw.begin(), raw.end()) ||
        !std::is_sorted(rel.begin(), rel.end()) || !inRange)
        throw std::runtime_error(m.path +
                                 ": the calibration needs two or more ascending knots with reliabilities in 0..1");
    return s;
}

VerifierSettings VerifierOf(const Manifest& m)
{
    VerifierSettings s;
    s.inputWidth = m.Int("inputWidth", 8, 1024);
    s.inputHeight = m.Int("inputHeight", 8, 1024);
    // At 1 or more, the view is never narrower than the candidate itself.
    s.span = m.Real("span", 1.f, 10.f);
    s.threshold = m.Real("threshold", 0.f, 1.f);
    return s;
}

} // namespace

float ReaderSettings::Reliability(float raw) const
{
    const auto& x = calibrationRaw;
    const auto& y = calibrationReliability;
    // Written as a negation so that NaN also gets the lowest reliability.
    if (!(raw > x.front()))
        return y.front();
    if (raw >= x.back())
        return y.back();
    // The two returns above leave raw inside the knots, so upper is from 1 to the last index. With
    // knots 0.5 and 0.9 mapped to 0.6 and 1.0, a raw 0.7 gives t = 0.5 and a reliability of 0.8.
    const auto upper = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), raw) - x.begin());
    const float span = x[upper] - x[upper - 1];
    const float t = span > 0 ? (raw - x[upper - 1]) / span : 1.f;
    return y[upper - 1] + t * (y[upper] - y[upper - 1]);
}

std::shared_ptr<const PlateNetworks> PlateNetworks::Load(const std::string& folder)
{
    auto networks = std::make_shared<PlateNetworks>();
    const Manifest finder(Join(folder, finderManifest));
    // The bytes are only stored here; OpenCV parses them when a detector calls Instance(), so a
    // file that is no valid ONNX network does not fail in Load.
    networks->finder = {NetworkBytes(finder, folder), FinderOf(finder)};
    const Manifest reader(Join(folder, readerManifest));
    networks->reader = {NetworkBytes(reader, folder), ReaderOf(reader)};
    const Manifest verifier(Join(folder, verifierManifest));
    networks->verifier = {NetworkBytes(verifier, folder), VerifierOf(verifier)};
    return networks;
}

} // namespace VimoraNumbers::Internal
