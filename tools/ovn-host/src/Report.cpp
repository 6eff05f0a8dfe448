#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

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

namespace {
std::string Text(const Json::Value& value)
{
    if (value.isNull())
        return "";
    if (value.isString())
        return value.asString();
    if (value.isDouble()) {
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

std::string Row(const PlateEvent& event, const std::string& cropPrefix)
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
    for (const char* member : {"VehicleClass", "VehicleColor", "VehicleBrand", "VehicleModel", "HeadlightsStatus"})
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
    return "<tr><td>" + crop + "</td><td class=\"plate\">" + HtmlEscape(text) + "</td><td>" +
           HtmlEscape(Text(hypothesis["PlateCountry"])) + "</td><td>" + HtmlEscape(TimeText(event.time)) + "</td><td>" +
           (direction == 1   ? "incoming"
            : direction == 2 ? "outgoing"
                             : "-") +
           "</td><td>" + HtmlEscape(speed) + "</td><td>" + vehicle + "</td><td>" + std::to_string(event.channel) +
           "</td>" + TruthCell(event, event.name == "plateRecognized" ? text : "") + "</tr>\n";
}
} // namespace

void WriteReport(const std::string& folder, const std::string& cropsFolder, const std::vector<PlateEvent>& events,
                 const std::string& title)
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
    const fs::path final = fs::path(folder) / "index.html";
    const fs::path temporary = fs::path(folder) / (".index.html." + std::to_string(getpid()) + ".tmp");
    {
        std::ofstream page(temporary);
        page << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << HtmlEscape(title)
             << "</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse}"
                "td,th{border:1px solid #ccc;padding:4px 8px;vertical-align:middle}"
                "td.plate{font-family:monospace;font-size:1.3em}td.right{color:#080}td.wrong{color:#b00}img{max-height:"
                "48px}</style></head><body>\n"
             << "<h1>" << HtmlEscape(title) << "</h1>\n<p>" << events.size() << " plate event(s)</p>\n"
             << "<table>\n<tr><th>Crop</th><th>Text</th><th>Country</th><th>Time (UTC)</th><th>Direction</th>"
                "<th>Speed</th><th>Vehicle</th><th>Channel</th>"
             << (std::any_of(events.begin(), events.end(), [](const PlateEvent& e) { return e.scored; })
                     ? "<th>Truth</th>"
                     : "")
             << "</tr>\n";
        for (const auto& event : events)
            page << Row(event, prefix);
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
