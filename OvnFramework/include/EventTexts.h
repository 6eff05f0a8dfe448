#pragma once

#include <cstdint>
#include <string>

namespace OVN8::Framework {

// ISO 8601 basic text of an event time (milliseconds since 1970-01-01 UTC), such as
// "20240131T101502.250000". 0 stands for the current time and all bits set for
// "not-a-date-time". Years past 9999 throw boost's bad_year range error.
std::string EventTimeText(uint64_t time);

// A fresh random UUID as 36 lower-case characters.
std::string NewEventUuid();

} // namespace OVN8::Framework
