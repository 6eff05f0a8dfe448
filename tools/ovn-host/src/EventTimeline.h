#pragma once

#include <string>
#include <vector>

#include "Channel.h"

namespace OvnHost {

// An inline SVG: one row per channel, a mark per plate event at its time (recognised
// and unrecognised told apart by class, colour and height), the plate text and time as
// the mark's title. Channels without events still get their row.
std::string EventTimelineSvg(const std::vector<PlateEvent>& events, const std::vector<int>& channels);

} // namespace OvnHost
