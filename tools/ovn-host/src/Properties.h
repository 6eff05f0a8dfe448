#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <json/value.h>

#include "OVN8/Contracts.h"

namespace OvnHost {

enum class PropertyType { Bool, Int, Double, Text, Polylines };

struct PropertyInfo {
    const char* name;
    PropertyType type;
    const char* accepted; // for the reference table and messages
    const char* effect;
};

// Every detector property the plug-in handles, with the type its operation takes.
const std::vector<PropertyInfo>& PropertyTable();
const PropertyInfo* FindProperty(const std::string& name);
const char* TypeName(PropertyType type);

using Polylines = std::vector<std::vector<OVN8::Point2d>>;
using PropertyValue = std::variant<bool, int32_t, double, std::string, Polylines>;

struct PropertySetting {
    std::string name;
    PropertyValue value;
    std::string text; // as the user wrote it
};

// Bad configuration; the message names the property and the cause.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "name=value" typed by the table.
PropertySetting ParseSetting(const std::string& assignment);
PropertySetting ParseSetting(const std::string& name, const std::string& valueText);
PropertySetting SettingFromJson(const std::string& name, const Json::Value& value);

struct DetectorConfiguration {
    std::string detectorKind = "LprDetector_Vimora";
    std::vector<PropertySetting> settings;
};

// {"detector": kind, "properties": {name: value, ...}}; a flat object of properties
// is accepted too.
DetectorConfiguration LoadConfiguration(const std::string& path);

// Hands one setting to the detector; answers the plug-in's result code, with the
// codes of names the plug-in stores yet answers "not handled" mapped to 0.
int32_t ApplySetting(OVN8::Analytics::IDetector* detector, const PropertySetting& setting);

} // namespace OvnHost
