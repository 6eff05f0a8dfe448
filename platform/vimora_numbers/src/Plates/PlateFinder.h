#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "Networks/NetworkModels.h"

namespace VimoraNumbers::Internal {

struct PlateCandidate {
    cv::Rect2f box; // upright, in frame pixels
    float score = 0;
    bool doubleLine = false; // printed on two rows
};

// A convolutional detector over the whole frame, shrunk to the network's input: plate
// centres as peaks of a score map, with each plate's size. Its cost does not depend on
// what the scene shows. One instance per detector: a network keeps per-run buffers.
class PlateFinder {
public:
    explicit PlateFinder(const NetworkModel<FinderSettings>& model);

    // Candidates in frame pixels, surest first, at most maxCandidates.
    const std::vector<PlateCandidate>& Find(const cv::Mat& grey);

    static constexpr std::size_t maxCandidates = 12;

private:
    struct Peak {
        float score;
        int row, col;
    };

    void Decode(double scale, cv::Size frame);

    FinderSettings settings;
    cv::dnn::Net net;
    cv::Mat input, shrunk, scores, peaks;
    std::vector<cv::Mat> outputs;
    std::vector<Peak> found;
    std::vector<PlateCandidate> candidates;
};

} // namespace VimoraNumbers::Internal
