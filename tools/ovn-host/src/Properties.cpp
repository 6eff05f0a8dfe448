/*
 * Turns property values from the command line or a JSON configuration into typed settings and
 * hands them to a detector. The property table decides the type: both routes look the name up
 * first, then convert the value to the matching alternative of PropertyValue or throw ConfigError.
 * LoadConfiguration collects such settings from a file, and ApplySetting later picks the detector
 * interface by the alternative held. A name missing from the table is refused before its value is
 * looked at.
 */
#include "Properties.h"

#include <charconv>
#include <cstring>
#include <fstream>

#include <json/reader.h>
#include <json/writer.h>

#include "Visual.h"

namespace OvnHost {

// Visits the default's variant with one overload per alternative; texts come out in quotes, so an
// empty default still shows as "".
std::string DefaultText(const PropertyInfo& info)
{
    struct Writer {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool value) const { return value ? "true" : "false"; }
        std::string operator()(int32_t value) const { return std::to_string(value); }
        std::string operator()(double value) const
        {
            // to_chars writes the shortest text that reads back as the same number, so 0.1 stays
            // "0.1" where std::to_string would give "0.100000". The longest double takes 24
            // characters, which fits.
            char text[32];
            const auto [end, error] = std::to_chars(text, text + sizeof text, value);
            return error == std::errc() ? std::string(text, end) : "?";
        }
        std::string operator()(std::string_view value) const { return "\"" + std::string(value) + "\""; }
    };
    return std::visit(Writer{}, info.defaultValue);
}

namespace {
const PropertyInfo& Known(const std::string& name)
{
    const PropertyInfo* info = FindProperty(name);
    if (info == nullptr)
        throw ConfigError("unknown property \"" + name + "\"");
    return *info;
}

// Being noreturn, it lets callers use the value after a failed check without a return of their
// own.
[[noreturn]] void WrongType(const PropertyInfo& info, const std::string& text)
{
    throw ConfigError("property \"" + std::string(info.name) + "\" takes a " + std::string(TypeName(info.type)) + " (" +
                      LprVimora::AcceptedValues(info) + "), not " + text);
}

Polylines PolylinesFromJson(const PropertyInfo& info, const Json::Value& value, const std::string& text)
{
    // One polygon [[x,y],...] or several [[[x,y],...],...].
    if (!value.isArray())
        WrongType(info, text);
    Json::Value lists = value;
    // A number two levels down means a single polygon: in [[0,0],[1,0],[1,1]] value[0][0] is 0, so
    // the whole value is wrapped in an outer list and the loop below handles both forms. An empty
    // array passes through and yields no polygons.
    if (!value.empty() && value[0].isArray() && !value[0].empty() && value[0][0].isNumeric()) {
        lists = Json::Value(Json::arrayValue);
        lists.append(value);
    }
    Polylines polylines;
    for (const auto& line : lists) {
        if (!line.isArray())
            WrongType(info, text);
        std::vector<OVN8::Point2d> points;
        for (const auto& point : line) {
            if (!point.isArray() || point.size() != 2 || !point[0].isNumeric() || !point[1].isNumeric())
                WrongType(info, text);
            const double x = point[0].asDouble(), y = point[1].asDouble();
            // Points are fractions of the picture's sides, not pixels; both 0 and 1 are allowed.
            if (x < 0 || x > 1 || y < 0 || y > 1)
                throw ConfigError("property \"" + std::string(info.name) +
                                  "\" takes normalised points between 0 and 1, not " + text);
            points.push_back({x, y});
        }
        if (points.size() < 3)
            throw ConfigError("property \"" + std::string(info.name) +
                              "\" needs polygons of 3 or more points: " + text);
        polylines.push_back(std::move(points));
    }
    return polylines;
}

// An empty indentation keeps the JSON on one line, for use in error messages and as a setting's
// text.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
} // namespace

PropertySetting ParseSetting(const std::string& assignment)
{
    // Only the first equals sign splits, so "a=b=c" sets a to "b=c". "a=" passes an empty value
    // on, which a Text property accepts, while "=b" is refused for want of a name.
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw ConfigError("--set takes name=value, not \"" + assignment + "\"");
    return ParseSetting(assignment.substr(0, equals), assignment.substr(equals + 1));
}

PropertySetting ParseSetting(const std::string& name, const std::string& text)
{
    const PropertyInfo& info = Known(name);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (info.type) {
    case PropertyType::Bool:
        if (text == "true" || text == "1")
            return {name, true, text};
        if (text == "false" || text == "0")
            return {name, false, text};
        WrongType(info, "\"" + text + "\"");
    case PropertyType::Int: {
        int32_t value = 0;
        // from_chars stops at the first character it cannot use, so end must reach last: "12x"
        // parses 12 but is refused. Values beyond int32_t are reported through error, and leading
        // spaces or a plus sign are not accepted.
        const auto [end, error] = std::from_chars(first, last, value);
        if (text.empty() || error != std::errc() || end != last)
            WrongType(info, "\"" + text + "\"");
        return {name, value, text};
    }
    case PropertyType::Double: {
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (text.empty() || error != std::errc() || end != last)
            WrongType(info, "\"" + text + "\"");
        return {name, value, text};
    }
    case PropertyType::Text:
        return {name, text, text};
    case PropertyType::Polylines: {
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(first, last, &value, &errors))
            WrongType(info, "\"" + text + "\"");
        return {name, PolylinesFromJson(info, value, text), text};
    }
    }
    // Each case above returns or throws, so only a type the switch does not list gets here.
    WrongType(info, text);
}

// The JSON value must already have the declared type: the string "true" is no Bool here, although
// ParseSetting takes that text from the command line.
PropertySetting SettingFromJson(const std::string& name, const Json::Value& value)
{
    const PropertyInfo& info = Known(name);
    const std::string text = Compact(value);
    switch (info.type) {
    case PropertyType::Bool:
        if (!value.isBool())
            WrongType(info, text);
        return {name, value.asBool(), text};
    case PropertyType::Int:
        if (!value.isInt())
            WrongType(info, text);
        return {name, static_cast<int32_t>(value.asInt()), text};
    case PropertyType::Double:
        // Whole numbers such as 5 are welcome for a Double, but true and false are kept out
        // explicitly.
        if (!value.isNumeric() || value.isBool())
            WrongType(info, text);
        return {name, value.asDouble(), text};
    case PropertyType::Text:
        if (!value.isString())
            WrongType(info, text);
        // The text is the bare string; Compact would have left the JSON quotes around it.
        return {name, value.asString(), value.asString()};
    case PropertyType::Polylines:
        return {name, PolylinesFromJson(info, value, text), text};
    }
    WrongType(info, text);
}

DetectorConfiguration LoadConfiguration(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw ConfigError("cannot read the configuration " + path);
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, file, &document, &errors))
        throw ConfigError("the configuration " + path + " is not valid JSON: " + errors);
    if (!document.isObject())
        throw ConfigError("the configuration " + path + " must be a JSON object");
    DetectorConfiguration configuration;
    // The settings come from the document itself unless it has a "properties" object. Once that is
    // present, other top-level members apart from "detector" are ignored.
    const Json::Value* properties = &document;
    if (document.isMember("detector")) {
        if (!document["detector"].isString())
            throw ConfigError("\"detector\" in " + path + " must be a text");
        configuration.detectorKind = document["detector"].asString();
    }
    if (document.isMember("properties")) {
        properties = &document["properties"];
        if (!properties->isObject())
            throw ConfigError("\"properties\" in " + path + " must be an object");
    }
    for (const auto& name : properties->getMemberNames()) {
        // In the flat form "detector" sits among the properties and would fail the table lookup;
        // inside a "properties" object the name gets no such exemption.
        if (properties == &document && name == "detector")
            continue;
        configuration.settings.push_back(SettingFromJson(name, (*properties)[name]));
    }
    return configuration;
}

// Polygons go through the visual interface and all other values through the plain adjuster. The
// result is the detector's own code, or 5 when it does not offer the interface needed.
int32_t ApplySetting(OVN8::Analytics::IDetector* detector, const PropertySetting& setting)
{
    const char* name = setting.name.c_str();
    if (std::holds_alternative<Polylines>(setting.value)) {
        auto* visual = OVN8::QueryAs<OVN8::Analytics::IVisualSyncAdjuster>(detector);
        if (visual == nullptr)
            return 5;
        PolylineList list(std::get<Polylines>(setting.value));
        return visual->SetVisualElement(name, list.Elements());
    }
    auto* adjuster = OVN8::QueryAs<OVN8::ISyncAdjuster>(detector);
    if (adjuster == nullptr)
        return 5;
    // get_if matches the exact alternative, so a bool is passed as a bool and not as a number.
    // With polygons handled above, a string is all that remains for the last line.
    if (const auto* flag = std::get_if<bool>(&setting.value))
        return adjuster->SetValue(name, *flag);
    if (const auto* number = std::get_if<int32_t>(&setting.value))
        return adjuster->SetValue(name, *number);
    if (const auto* real = std::get_if<double>(&setting.value))
        return adjuster->SetValue(name, *real);
    return adjuster->SetValue(name, std::get<std::string>(setting.value).c_str());
}

} // namespace OvnHost
