#pragma once

#include <cstdint>
#include <string>

namespace OvnHost {

// "2023-11-14 22:13:20.440" (UTC) for ms since 1970.
std::string ReadableTime(uint64_t timeMs);

} // namespace OvnHost
