#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>

namespace VimoraNumbers::Internal {

// How the plate finder's network is fed and read.
struct FinderSettings {
    int inputWidth = 0;
    int inputHeight = 0;
    int stride = 0;        // input pixels per output cell
    float padValue = 0.5f; // input value beyond the letterboxed frame
    float scoreThreshold = 0.3f;
};

// How the plate reader's network is fed and read.
struct ReaderSettings {
    int inputWidth = 0;
    int inputHeight = 0;
    int blank = 0;                             // the CTC blank's class
    std::vector<int> classSymbols;             // per class: index into plateSymbols, -1 for the blank
    std::vector<float> calibrationRaw;         // ascending model confidences ...
    std::vector<float> calibrationReliability; // ... and how often such readings were right

    // Reliability of a reading from the model's own confidence: piecewise linear over
    // the calibration knots, clamped at the ends.
    float Reliability(float raw) const;
};

// How the plate verifier's network is fed and read: a candidate with its surroundings.
struct VerifierSettings {
    int inputWidth = 0;
    int inputHeight = 0;
    float span = 3.f;       // the view's width in candidate widths, centred on it, at the input's aspect
    float threshold = 0.5f; // lower scores are no plate
};

template <class Settings> struct NetworkModel {
    std::vector<unsigned char> onnx; // the network file's bytes; each detector builds its own instance
    Settings settings;

    // A network of its own on OpenCV's CPU backend: an instance keeps per-run buffers.
    cv::dnn::Net Instance() const
    {
        auto net = cv::dnn::readNetFromONNX(onnx);
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    }
};

// The networks of one plate inference engine, loaded once and shared read-only by every
// detector built on it.
struct PlateNetworks {
    NetworkModel<FinderSettings> finder;
    NetworkModel<ReaderSettings> reader;
    NetworkModel<VerifierSettings> verifier;

    // Reads the three manifests and the files they name from folder.
    // Throws with a message naming what is missing or out of range.
    static std::shared_ptr<const PlateNetworks> Load(const std::string& folder);

    static constexpr const char* finderManifest = "plate_finder.json";
    static constexpr const char* readerManifest = "plate_reader.json";
    static constexpr const char* verifierManifest = "plate_verifier.json";
};

} // namespace VimoraNumbers::Internal
