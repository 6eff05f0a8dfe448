/*
 * Converts event times to and from ISO text, builds the JSON object of an event and prints such
 * objects one per line. EventJson takes its time text from TimeText, and LineWriter turns a value
 * into compact text before it takes its lock, so threads wait for each other only while writing.
 */
#include "EventText.h"

#include <cstdio>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <json/reader.h>
#include <json/writer.h>

namespace OvnHost {

std::string TimeText(uint64_t timeMs)
{
    namespace pt = boost::posix_time;
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    try {
        // 1500 gives "19700101T000001.500000"; the fraction is left out when it is zero, so 0
        // gives "19700101T000000".
        return pt::to_iso_string(epoch + pt::milliseconds(static_cast<int64_t>(timeMs)));
    } catch (const std::exception&) {
        // Times beyond the range of the date library are shown as the plain number.
        return std::to_string(timeMs);
    }
}

bool ParseTimeText(const std::string& text, uint64_t& timeMs)
{
    namespace pt = boost::posix_time;
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    try {
        const pt::ptime time = pt::from_iso_string(text);
        // Special values such as "not-a-date-time" parse without an exception but have no number
        // of milliseconds.
        if (time.is_special() || time < epoch)
            return false;
        // Digits below a millisecond are cut off. timeMs is written only on success.
        timeMs = static_cast<uint64_t>((time - epoch).total_milliseconds());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value EventJson(int channel, const EventRecord& record, bool withTargets)
{
    Json::Value line;
    line["channel"] = channel;
    line["name"] = record.name;
    line["time"] = Json::UInt64(record.time);
    line["timeText"] = TimeText(record.time);
    line["properties"] = record.properties;
    // The property holds a document as text. When it does not parse, "json" is left out and the
    // text still stands under "properties".
    if (record.properties.isMember("Json") && record.properties["Json"].isString()) {
        const std::string text = record.properties["Json"].asString();
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value document;
        std::string errors;
        if (reader->parse(text.data(), text.data() + text.size(), &document, &errors))
            line["json"] = document;
    }
    if (withTargets && record.targetsEvent)
        line["targets"] = record.targets;
    return line;
}

void LineWriter::Write(const Json::Value& value)
{
    WriteText(CompactJson(value));
}

void LineWriter::WriteText(const std::string& compactJson)
{
    std::lock_guard lock(mutex);
    // Back to the first column, then clear to the end of the line, so no rest of the progress bar
    // stays beside the output.
    if (wipeProgress)
        std::fputs("\r\x1b[K", stderr);
    std::fwrite(compactJson.data(), 1, compactJson.size(), out);
    std::fputc('\n', out);
    // Flushed per line so that a program reading through a pipe gets each event at once.
    std::fflush(out);
}

} // namespace OvnHost
