#pragma once

#include <string>
#include <vector>

#include "Channel.h"
#include "HtmlText.h"
#include "RatePlot.h"
#include "ReadableTime.h"

namespace OvnHost {

// Writes FOLDER/index.html, one page with nothing fetched: notes (the score, vehicles
// missed), a timeline of the events per channel, each channel's frames per second over
// the input, and a table with one row per plate event (crop, text, OCR quality, country,
// time, direction, speed, vehicle attributes) that a typed text filters. The page is
// written under a temporary name and renamed, so a reader never sees half a page. Crops
// are named relative to cropsFolder. Throws std::runtime_error naming the file on failure.
void WriteReport(const std::string& folder, const std::string& cropsFolder, const std::vector<PlateEvent>& events,
                 const std::string& title, const std::vector<std::string>& notes = {},
                 const std::vector<ChannelRates>& rates = {});

} // namespace OvnHost
