#pragma once

#include <string>
#include <vector>

#include "Channel.h"

namespace OvnHost {

// Writes FOLDER/index.html, one row per plate event (crop, text, country, time,
// direction, speed, vehicle attributes). The page is written under a temporary name
// and renamed, so a reader never sees half a page. Crops are named relative to
// cropsFolder. Throws std::runtime_error naming the file on failure.
void WriteReport(const std::string& folder, const std::string& cropsFolder, const std::vector<PlateEvent>& events,
                 const std::string& title);

std::string HtmlEscape(const std::string& text);

} // namespace OvnHost
