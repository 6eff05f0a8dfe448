#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <json/value.h>

#include "OVN8/Contracts.h"
#include "Properties/PropertyTable.h"

namespace OvnHost {

// The plug-in's own declarations type every value the host hands it.
using PropertyInfo = LprVimora::PropertyDeclaration;
using LprVimora::FindProperty;
using LprVimora::PropertyTable;
using LprVimora::PropertyType;
using LprVimora::TypeName;

// A declared default as a user would write it; "none" where there is none.
std::string DefaultText(const PropertyInfo& info);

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

// Hands one setting to the detector; answers the plug-in's result code.
int32_t ApplySetting(OVN8::Analytics::IDetector* detector, const PropertySetting& setting);

} // namespace OvnHost
