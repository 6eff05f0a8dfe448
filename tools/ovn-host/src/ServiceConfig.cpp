/*
 * Turns one JSON document into option items for CLI11 and, beside them, into channel sources that
 * CLI11 never sees. The whole text is read and parsed first, then each section is walked: a source
 * is checked and stored in the caller's vector, while a sink or option is looked up in the app and
 * becomes an item of plain texts. A refusal leaves by exception, after which the source list may
 * be half filled.
 */
#include "ServiceConfig.h"

#include <istream>
#include <memory>

#include <json/reader.h>

#include "OptionTable.h"

namespace OvnHost {

namespace {
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxSources = 64; // as many as --channels takes
constexpr size_t kMaxText = 4096;  // an input path or URL, an option's value
constexpr size_t kMaxValues = 64;  // of one repeatable option

// Never returns, and callers rely on that: the lines after a failed check use the value as
// checked, such as the option pointer in from_config.
[[noreturn]] void Invalid(const std::string& what)
{
    throw UsageError("the service configuration: " + what);
}

std::string Text(const Json::Value& value, const std::string& where)
{
    // The size is counted in bytes, so a text with letters beyond ASCII reaches the limit before
    // 4096 characters.
    if (!value.isString() || value.asString().empty() || value.asString().size() > kMaxText)
        Invalid(where + " takes a text of 1 to 4096 characters");
    return value.asString();
}

// One option value as the command line would give it.
std::string OptionText(const Json::Value& value, const std::string& where)
{
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    if (value.isNumeric())
        return value.asString();
    // A null, an object or a list inside a list ends up here and is refused as not being a text.
    return Text(value, where);
}

ChannelSource Source(const Json::Value& item, const std::string& where)
{
    if (!item.isObject())
        Invalid(where + " must be an object with \"input\"");
    ChannelSource source;
    // Unknown keys are refused, so a misspelt "detector" cannot silently leave the source with its
    // default.
    for (const auto& key : item.getMemberNames())
        if (key != "input" && key != "detector" && key != "properties")
            Invalid(where + " has an unknown key \"" + key + "\" (input, detector, properties)");
    // A missing "input" reads as null from the const value, which Text refuses.
    source.input = Text(item["input"], where + ".input");
    if (item.isMember("detector"))
        source.detectorKind = Text(item["detector"], where + ".detector");
    if (item.isMember("properties")) {
        const Json::Value& properties = item["properties"];
        if (!properties.isObject())
            Invalid(where + ".properties must be an object of property names and values");
        for (const auto& name : properties.getMemberNames()) {
            try {
                source.settings.push_back(SettingFromJson(name, properties[name]));
            } catch (const ConfigError& error) {
                // Adds the source's place to the message, such as "sources[1]: ", and turns the
                // error into a UsageError.
                Invalid(where + ": " + error.what());
            }
        }
    }
    return source;
}
} // namespace

// Both arguments are kept as references, so they must outlive this object.
ServiceConfig::ServiceConfig(const CLI::App& app, std::vector<ChannelSource>& sources) : app(app), sources(sources) {}

std::vector<CLI::ConfigItem> ServiceConfig::from_config(std::istream& input) const
{
    // One byte more than the limit is asked for: 1048576 bytes pass, and a read of 1048577 shows
    // the file is too large without reading the rest.
    std::string text(kMaxFileBytes + 1, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(input.gcount()));
    if (text.size() > kMaxFileBytes)
        Invalid("the file is larger than 1 MiB");
    Json::Value document;
    Json::CharReaderBuilder builder;
    // Without this JsonCpp would quietly keep only one value of a repeated key.
    builder["rejectDupKeys"] = true;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors))
        Invalid("not valid JSON: " + errors);
    if (!document.isObject())
        Invalid("must be a JSON object of \"sources\", \"sinks\" and \"options\"");

    std::vector<CLI::ConfigItem> items;
    for (const auto& section : document.getMemberNames()) {
        const Json::Value& value = document[section];
        if (section == "sources") {
            if (!value.isArray() || value.empty() || value.size() > kMaxSources)
                Invalid("\"sources\" must be a list of 1 to 64 sources");
            // The list replaces what the vector held; a document without this section leaves the
            // vector as it was.
            sources.clear();
            for (Json::ArrayIndex index = 0; index < value.size(); ++index)
                sources.push_back(Source(value[index], "sources[" + std::to_string(index) + "]"));
            continue;
        }
        if (section != "sinks" && section != "options")
            Invalid("unknown section \"" + section + "\" (sources, sinks, options)");
        if (!value.isObject())
            Invalid("\"" + section + "\" must be an object of option names and values");
        const std::string group = section == "sinks" ? kDeliveryGroup : kGeneralGroup;
        for (const auto& name : value.getMemberNames()) {
            const std::string where = section + "." + name;
            const CLI::Option* option = app.get_option_no_throw("--" + name);
            // The group must match too, so an option of "sinks" is refused under "options" and the
            // other way round.
            if (option == nullptr || !option->get_configurable() || option->get_group() != group)
                Invalid("\"" + name + "\" is no option of \"" + section + "\" (see --help)");
            CLI::ConfigItem item;
            item.name = name;
            const Json::Value& given = value[name];
            // A list becomes one item with several inputs: two webhook URLs give one item holding
            // both.
            if (given.isArray()) {
                if (given.empty() || given.size() > kMaxValues)
                    Invalid(where + " takes a list of 1 to 64 values");
                for (const auto& element : given)
                    item.inputs.push_back(OptionText(element, where));
            } else
                item.inputs.push_back(OptionText(given, where));
            items.push_back(std::move(item));
        }
    }
    return items;
}

} // namespace OvnHost
