#pragma once

#include <string>
#include <vector>

#include "Channel.h"

namespace OvnHost {

// Writes FOLDER/index.html, one row per plate event (crop, text, country, time,
// direction, speed, vehicle attributes). The page is written under a temporary name
// and renamed, so a reader never sees half a page. Crops are named relative to
// cropsFolder; notes (the score, vehicles missed) are listed above the table. Throws
// std::runtime_error naming the file on failure.
void WriteReport(const std::string& folder, const std::string& cropsFolder, const std::vector<PlateEvent>& events,
                 const std::string& title, const std::vector<std::string>& notes = {});

// "2023-11-14 22:13:20.440" (UTC) for ms since 1970.
std::string ReadableTime(uint64_t timeMs);

std::string HtmlEscape(const std::string& text);

} // namespace OvnHost
