#include "EventTexts.h"

#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/throw_exception.hpp>
#include <uuid/uuid.h>

namespace OVN8::Framework {
namespace {

// 9999-12-31T23:59:59.999: beyond it boost's tick arithmetic could overflow
// before the calendar gets the chance to reject the year.
constexpr uint64_t kLastRepresentableMs = 253402300799999ULL;

} // namespace

std::string EventTimeText(uint64_t time)
{
    namespace pt = boost::posix_time;
    if (time == std::numeric_limits<uint64_t>::max())
        return pt::to_iso_string(pt::ptime(boost::date_time::not_a_date_time));
    if (time == 0)
        return pt::to_iso_string(pt::microsec_clock::universal_time());
    if (time > kLastRepresentableMs)
        boost::throw_exception(boost::gregorian::bad_year());
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return pt::to_iso_string(epoch + pt::milliseconds(static_cast<int64_t>(time)));
}

std::string NewEventUuid()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_lower(uuid, text);
    return std::string(text, 36);
}

} // namespace OVN8::Framework
