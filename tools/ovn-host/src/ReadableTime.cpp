/*
 * Formats a millisecond count since 1970 as a UTC date and time, falling back to the bare number
 * when Boost throws, for instance on a date out of its range.
 */
#include "ReadableTime.h"

#include <cstdio>
#include <stdexcept>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace OvnHost {

std::string ReadableTime(uint64_t timeMs)
{
    namespace pt = boost::posix_time;
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    try {
        const pt::ptime time = epoch + pt::milliseconds(static_cast<int64_t>(timeMs));
        // Milliseconds are added by hand, zero-padded: 5 becomes ".005".
        char millis[8];
        std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(timeMs % 1000));
        return boost::gregorian::to_iso_extended_string(time.date()) + " " +
               pt::to_simple_string(pt::seconds(time.time_of_day().total_seconds())) + millis;
    } catch (const std::exception&) {
        return std::to_string(timeMs);
    }
}

} // namespace OvnHost
