/*
 * Translates single SDK values for reports by looking them up in the ValueMaps tables, logging an
 * error and returning a fixed fallback when a table has no entry.
 */
#include "Pipeline/ValueNames.h"

#include "Logging.h"

namespace LprVimora {

namespace {

// Messages from these lookups appear in the log under this path.
constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraEngine";

using OVN8::Framework::LogError;

// The host's name of an SDK value; an unknown one is logged under the asking operation.
template <class Table, class Key>
typename Table::mapped_type Lookup(OVN8::ILogger* logger, const Table& table, Key key,
                                   typename Table::mapped_type fallback, const char* operation, const char* message)
{
    // Using find leaves the shared table untouched on a miss. The fallback's type comes from the
    // table, which is why callers can pass a plain literal or a braced pair.
    const auto found = table.find(key);
    if (found != table.end())
        return found->second;
    // Nothing remembers earlier misses, so an unknown value is logged again on each lookup.
    OVN_LOG(logger, LogError, kLogFile, operation, message);
    return fallback;
}

} // namespace

std::string ValueNames::GetPlateCountry(VimoraNumbers::PlateCountry country) const
{
    return Lookup(logger, ValueMaps::Countries(), country, "Other", "GetPlateCountry", "Unsupported country");
}

HostValue ValueNames::GetPlateType(VimoraNumbers::RussianNumberType type) const
{
    // The fallback equals the entry for Unknown, so only the log shows that the type was absent.
    return Lookup(logger, ValueMaps::PlateTypes(), type, {59, "UnknownPlateType"}, "GetPlateType",
                  "Unsupported plate type");
}

HostValue ValueNames::GetVehicleType(VimoraNumbers::VehicleType type) const
{
    return Lookup(logger, ValueMaps::VehicleTypes(), type, {0, "VehicleClassUnknown"}, "GetVehicleType",
                  "Unsupported vehicle type");
}

int32_t ValueNames::GetDirection(VimoraNumbers::VehicleDirection direction) const
{
    return Lookup(logger, ValueMaps::Directions(), direction, 0, "GetDirection", "Unsupported vehicle direction");
}

int32_t ValueNames::GetHeadlightsStatus(VimoraNumbers::HeadlightStatusV2 status) const
{
    // The fallback 0 is also the number for Off.
    return Lookup(logger, ValueMaps::HeadlightStatuses(), status, 0, "GetHeadlightsStatus",
                  "Unsupported headlights status");
}

std::string ValueNames::GetPlateState(const VimoraNumbers::PlateTrackBase& track)
{
    // Needs no logger: countries without a state give an empty text, not an error.
    return ValueMaps::PlateStateOf(track);
}

std::string ValueNames::GetPlateColor(const VimoraNumbers::PlateTrackBase& track)
{
    return ValueMaps::PlateColorOf(track);
}

} // namespace LprVimora
