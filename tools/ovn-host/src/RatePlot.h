#pragma once

#include <string>
#include <vector>

#include "FrameRateHistory.h"

namespace OvnHost {

struct ChannelRates {
    int channel = 0;
    std::vector<RateSample> samples;
};

// An inline SVG line plot of frames per second over input time, one line per channel,
// with labelled axes and a legend giving each channel's mean rate.
std::string RatePlotSvg(const std::vector<ChannelRates>& channels);

} // namespace OvnHost
