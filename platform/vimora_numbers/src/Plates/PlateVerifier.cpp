/*
 * Scores a candidate box by sampling it with its surroundings into a small network and clamping
 * the first output value to 0..1.
 */
#include "Plates/PlateVerifier.h"

#include <algorithm>

namespace VimoraNumbers::Internal {

PlateVerifier::PlateVerifier(const NetworkModel<VerifierSettings>& model)
    : settings(model.settings), net(model.Instance())
{
    input.create(std::vector<int>{1, 1, settings.inputHeight, settings.inputWidth}, CV_32F);
}

// Centred on the box. The height follows the network's input shape, not the box's, so the picture
// is not stretched.
cv::Rect2f PlateVerifier::ViewRegion(const cv::Rect2f& box) const
{
    const float width = settings.span * box.width;
    const float height = width * static_cast<float>(settings.inputHeight) / static_cast<float>(settings.inputWidth);
    return {box.x + box.width / 2 - width / 2, box.y + box.height / 2 - height / 2, width, height};
}

float PlateVerifier::Score(const cv::Mat& grey, const cv::Rect2f& box)
{
    // Written as negations so that NaN sizes are turned away too.
    if (grey.empty() || !(box.width >= 1.f) || !(box.height >= 1.f))
        return 0.f;
    sampler.Sample(grey, ViewRegion(box),
                   cv::Mat(settings.inputHeight, settings.inputWidth, CV_32F, input.ptr<float>()));
    net.setInput(input);
    net.forward(outputs);
    const cv::Mat& out = outputs.front();
    return out.total() >= 1 ? std::clamp(out.ptr<float>()[0], 0.f, 1.f) : 0.f;
}

} // namespace VimoraNumbers::Internal
