#pragma once

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "Image/RegionSampler.h"
#include "Networks/NetworkModels.h"
#include "Plates/PlateFinder.h"

namespace VimoraNumbers::Internal {

// Tells a plate on a vehicle from what only looks like one (a label on a cabinet, a code
// on a sign, a shop's lettering): a small network over the finder's candidate with its
// surroundings, which the finder's view of the whole frame is too coarse to weigh. One
// instance per detector.
class PlateVerifier {
public:
    explicit PlateVerifier(const NetworkModel<VerifierSettings>& model);

    // How surely the candidate box is a plate, 0..1.
    float Score(const cv::Mat& grey, const cv::Rect2f& box);

    // Whether the candidate is worth reading. Two-row candidates are kept unscored: the
    // network has not learnt two-row plates and would turn them down (a shop sign with two
    // rows of lettering therefore passes too).
    bool Keeps(const cv::Mat& grey, const PlateCandidate& candidate)
    {
        return candidate.doubleLine || Score(grey, candidate.box) >= settings.threshold;
    }

private:
    // The part of the frame the network sees around a candidate.
    cv::Rect2f ViewRegion(const cv::Rect2f& box) const;

    VerifierSettings settings;
    cv::dnn::Net net;
    RegionSampler sampler;
    cv::Mat input;
    std::vector<cv::Mat> outputs;
};

} // namespace VimoraNumbers::Internal
