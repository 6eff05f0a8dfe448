#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "EventText.h"
#include "Scoring.h"

namespace OvnHost {

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string ReadableTime(uint64_t timeMs)
{
    namespace pt = boost::posix_time;
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    try {
        const pt::ptime time = epoch + pt::milliseconds(static_cast<int64_t>(timeMs));
        char millis[8];
        std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(timeMs % 1000));
        return boost::gregorian::to_iso_extended_string(time.date()) + " " +
               pt::to_simple_string(pt::seconds(time.time_of_day().total_seconds())) + millis;
    } catch (const std::exception&) {
        return std::to_string(timeMs);
    }
}

namespace {
constexpr const char* kVehicleMembers[] = {"VehicleClass", "VehicleColor", "VehicleBrand", "VehicleModel",
                                           "HeadlightsStatus"};

// Columns shown only when some event fills them.
struct Columns {
    bool vehicle = false;
    bool channel = false;
    bool truth = false;
};

std::string Text(const Json::Value& value)
{
    if (value.isNull())
        return "";
    if (value.isString())
        return value.asString();
    // Integers (class, headlights) stay integers; only real numbers get one decimal.
    if (value.type() == Json::realValue) {
        char number[32];
        std::snprintf(number, sizeof number, "%.1f", value.asDouble());
        return number;
    }
    return CompactJson(value);
}

std::string TruthCell(const PlateEvent& event, const std::string& read)
{
    if (!event.scored)
        return "";
    if (event.truthText.empty())
        return "<td class=\"wrong\">no vehicle</td>";
    const bool right = PlateKey(read) == event.truthText;
    return std::string("<td class=\"") + (right ? "right" : "wrong") + "\">" + HtmlEscape(event.truthText) +
           (right ? " &#10003;" : " &#10007;") + "</td>";
}

std::string Row(const PlateEvent& event, const std::string& cropPrefix, const Columns& columns)
{
    const Json::Value& document = event.document;
    const Json::Value hypothesis =
        document["Hypotheses"].isArray() && !document["Hypotheses"].empty() ? document["Hypotheses"][0] : Json::Value();
    const int direction = document.get("Direction", 0).asInt();
    std::string speed;
    if (document.isMember("SpeedKmph"))
        speed = Text(document["SpeedKmph"]) + " km/h";
    else if (document.isMember("SpeedMph"))
        speed = Text(document["SpeedMph"]) + " mph";
    std::string vehicle;
    for (const char* member : kVehicleMembers)
        if (document.isMember(member))
            vehicle += (vehicle.empty() ? "" : ", ") + std::string(member + 7 * (member[0] == 'V')) + " " +
                       HtmlEscape(Text(document[member]));
    std::string crop;
    if (!event.plateCrop.empty()) {
        crop = "<img src=\"" + HtmlEscape(cropPrefix + event.plateCrop) + "\" alt=\"plate\">";
        if (!event.frameCrop.empty())
            crop = "<a href=\"" + HtmlEscape(cropPrefix + event.frameCrop) + "\">" + crop + "</a>";
    }
    const std::string text = event.name == "plateRecognized" ? Text(hypothesis["PlateFull"]) : "(unreadable)";
    std::string row = "<tr><td class=\"crop\">" + crop + "</td><td class=\"plate\">" + HtmlEscape(text) + "</td><td>" +
                      HtmlEscape(Text(hypothesis["PlateCountry"])) + "</td><td class=\"time\">" +
                      HtmlEscape(ReadableTime(event.time)) + "</td><td>" +
                      (direction == 1   ? "incoming"
                       : direction == 2 ? "outgoing"
                                        : "-") +
                      "</td><td class=\"number\">" + (speed.empty() ? "-" : HtmlEscape(speed)) + "</td>";
    if (columns.vehicle)
        row += "<td class=\"vehicle\">" + vehicle + "</td>";
    if (columns.channel)
        row += "<td class=\"number\">" + std::to_string(event.channel) + "</td>";
    if (columns.truth)
        row += TruthCell(event, event.name == "plateRecognized" ? text : "");
    return row + "</tr>\n";
}
} // namespace

void WriteReport(const std::string& folder, const std::string& cropsFolder, const std::vector<PlateEvent>& events,
                 const std::string& title, const std::vector<std::string>& notes)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the report folder " + folder + ": " + error.message());
    std::string prefix;
    if (!cropsFolder.empty()) {
        prefix = fs::relative(fs::absolute(cropsFolder), fs::absolute(folder), error).generic_string();
        prefix = error || prefix.empty() || prefix == "." ? "" : prefix + "/";
    }
    Columns columns;
    for (const auto& event : events) {
        columns.truth = columns.truth || event.scored;
        columns.channel = columns.channel || event.channel != 0;
        for (const char* member : kVehicleMembers)
            columns.vehicle = columns.vehicle || event.document.isMember(member);
    }
    const fs::path final = fs::path(folder) / "index.html";
    const fs::path temporary = fs::path(folder) / (".index.html." + std::to_string(getpid()) + ".tmp");
    {
        std::ofstream page(temporary);
        // Crops come in every size (far plates are a few pixels high): all are shown at
        // one height so that rows line up and small plates can still be read.
        page << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << HtmlEscape(title)
             << "</title>\n<style>body{font-family:sans-serif;margin:16px}table{border-collapse:collapse}"
                "th{background:#eee;text-align:left}td,th{border:1px solid #ccc;padding:4px 8px;"
                "vertical-align:middle;white-space:nowrap}td.crop{text-align:center;min-width:160px}"
                "td.plate{font-family:monospace;font-size:1.3em}td.number{text-align:right}"
                "td.right{color:#080}td.wrong{color:#b00}td.vehicle{white-space:normal;min-width:200px;max-width:320px}"
                "img{height:40px;width:auto;display:block;margin:auto}"
                "ul.notes{padding-left:20px}</style></head><body>\n"
             << "<h1>" << HtmlEscape(title) << "</h1>\n<p>" << events.size() << " plate event(s)</p>\n";
        if (!notes.empty()) {
            page << "<ul class=\"notes\">\n";
            for (const auto& note : notes)
                page << "<li>" << HtmlEscape(note) << "</li>\n";
            page << "</ul>\n";
        }
        page << "<table>\n<tr><th>Crop</th><th>Text</th><th>Country</th><th>Time (UTC)</th><th>Direction</th>"
                "<th>Speed</th>"
             << (columns.vehicle ? "<th>Vehicle</th>" : "") << (columns.channel ? "<th>Channel</th>" : "")
             << (columns.truth ? "<th>Truth</th>" : "") << "</tr>\n";
        for (const auto& event : events)
            page << Row(event, prefix, columns);
        page << "</table>\n</body></html>\n";
        page.flush();
        if (!page) {
            fs::remove(temporary, error);
            throw std::runtime_error("cannot write the report " + temporary.string());
        }
    }
    fs::rename(temporary, final, error);
    if (error) {
        fs::remove(temporary, error);
        throw std::runtime_error("cannot write the report " + final.string());
    }
}

} // namespace OvnHost
