/*
 * Writes the run's plate events as a single HTML page with notes, two charts and a filterable
 * table. WriteReport first works out the link prefix for the crops and which optional columns are
 * needed, then streams the page, calling Row for each event. Row gathers its values through Text
 * and Cell, which turn JSON into short, escaped text. The page is built under a temporary name and
 * renamed at the end, so index.html is replaced only by a finished page.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "EventText.h"
#include "EventTimeline.h"
#include "Scoring.h"

namespace OvnHost {

namespace {
constexpr size_t kMaxTextBytes = 100; // of a text from the plug-in in a cell
// Looked up in each event's document; Row derives the shown label from the name, and any one of
// them present turns the vehicle column on.
constexpr const char* kVehicleMembers[] = {"VehicleClass", "VehicleColor", "VehicleBrand", "VehicleModel",
                                           "HeadlightsStatus"};

// Columns shown only when some event fills them.
struct Columns {
    bool vehicle = false;
    bool channel = false;
    bool truth = false;
};

// Gives a JSON value as plain text without escaping. An absent member reads as null and becomes an
// empty text, and a string loses its JSON quotes.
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
    // An unscored event gets no cell at all, not an empty one; truth is the last column, so the
    // other cells keep their places.
    if (!event.scored)
        return "";
    // A scored event with an empty truth text matched no vehicle, so it counts as wrong whatever
    // was read.
    if (event.truthText.empty())
        return "<td class=\"wrong\">no vehicle</td>";
    // Only the read is normalised, so truthText must already be in the form PlateKey produces.
    const bool right = PlateKey(read) == event.truthText;
    return std::string("<td class=\"") + (right ? "right" : "wrong") + "\">" + HtmlEscape(event.truthText) +
           (right ? " &#10003;" : " &#10007;") + "</td>";
}

std::string Cell(const Json::Value& value)
{
    // Shortening comes before escaping, so the cut cannot fall inside an entity such as &amp;.
    return HtmlEscape(Shortened(Text(value), kMaxTextBytes));
}

std::string Row(const PlateEvent& event, const std::string& cropPrefix, const Columns& columns)
{
    const Json::Value& document = event.document;
    // Being const, its [] answers null for a missing member instead of inserting one, which the
    // cells below show as blank or "-".
    const Json::Value hypothesis = event.Hypothesis();
    const int direction = document.get("Direction", 0).asInt();
    std::string speed;
    if (document.isMember("SpeedKmph"))
        speed = Text(document["SpeedKmph"]) + " km/h";
    else if (document.isMember("SpeedMph"))
        speed = Text(document["SpeedMph"]) + " mph";
    std::string vehicle;
    // Skips the seven letters of "Vehicle" for names starting with V: "VehicleColor" is labelled
    // "Color", while "HeadlightsStatus" stays whole. Another member starting with V but without
    // that prefix would lose part of its name. Cell has already escaped the values, so the text
    // goes into the row as it is.
    for (const char* member : kVehicleMembers)
        if (document.isMember(member))
            vehicle += (vehicle.empty() ? "" : ", ") + std::string(member + 7 * (member[0] == 'V')) + " " +
                       Cell(document[member]);
    std::string crop;
    // The plate picture links to the full frame when there is one; a frame crop without a plate
    // crop is not shown.
    if (!event.plateCrop.empty()) {
        crop = "<img src=\"" + HtmlEscape(cropPrefix + event.plateCrop) + "\" alt=\"plate\">";
        if (!event.frameCrop.empty())
            crop = "<a href=\"" + HtmlEscape(cropPrefix + event.frameCrop) + "\">" + crop + "</a>";
    }
    const std::string text = event.ShownText();
    const Json::Value quality = hypothesis["OCRQuality"];
    std::string row = "<tr><td class=\"crop\">" + crop + "</td><td class=\"plate\">" +
                      HtmlEscape(Shortened(text, kMaxTextBytes)) + "</td><td class=\"number quality\">" +
                      (quality.isNumeric() ? Cell(quality) : "-") + "</td><td>" + Cell(hypothesis["PlateCountry"]) +
                      "</td><td class=\"time\">" + HtmlEscape(ReadableTime(event.time)) + "</td><td>" +
                      (direction == 1   ? "incoming"
                       : direction == 2 ? "outgoing"
                                        : "-") +
                      "</td><td class=\"number\">" + (speed.empty() ? "-" : HtmlEscape(speed)) + "</td>";
    // These conditions and their order must match the header cells in WriteReport, or values end
    // up under the wrong heading.
    if (columns.vehicle)
        row += "<td class=\"vehicle\">" + vehicle + "</td>";
    if (columns.channel)
        row += "<td class=\"number\">" + std::to_string(event.channel) + "</td>";
    // An event that was not recognised is compared as an empty read, whatever ShownText supplied
    // for display.
    if (columns.truth)
        row += TruthCell(event, event.Recognized() ? text : "");
    return row + "</tr>\n";
}

// Channels that ran or reported, in order.
std::vector<int> ChannelsOf(const std::vector<PlateEvent>& events, const std::vector<ChannelRates>& rates)
{
    std::vector<int> channels;
    for (const auto& event : events)
        channels.push_back(event.channel);
    for (const auto& channel : rates)
        channels.push_back(channel.channel);
    // Sorting comes first because unique removes only neighbouring duplicates: 2, 0, 2 becomes 0,
    // 2.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}

// Hides the rows of the events table that do not hold the typed text.
constexpr const char* kFilterScript =
    "<script>\n"
    "document.getElementById('filter').addEventListener('input', function () {\n"
    "  var text = this.value.toLowerCase(), rows = document.querySelectorAll('#events tbody tr'), shown = 0;\n"
    "  rows.forEach(function (row) {\n"
    "    var hit = row.textContent.toLowerCase().indexOf(text) >= 0;\n"
    "    row.style.display = hit ? '' : 'none';\n"
    "    shown += hit ? 1 : 0;\n"
    "  });\n"
    "  document.getElementById('shown').textContent = text ? shown + ' of ' + rows.length + ' shown' : '';\n"
    "});\n"
    "</script>\n";
} // namespace

// Creates the folder if needed and replaces an earlier index.html in it. Throws std::runtime_error
// when the folder, the page or the final rename fails.
void WriteReport(const std::string& folder, const std::string& cropsFolder, const std::vector<PlateEvent>& events,
                 const std::string& title, const std::vector<std::string>& notes,
                 const std::vector<ChannelRates>& rates)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the report folder " + folder + ": " + error.message());
    std::string prefix;
    if (!cropsFolder.empty()) {
        // Links are relative to the page: with the report in out/report and crops in out/crops the
        // prefix is "../crops/". The same folder, or a path that cannot be worked out, gives an
        // empty prefix.
        prefix = fs::relative(fs::absolute(cropsFolder), fs::absolute(folder), error).generic_string();
        prefix = error || prefix.empty() || prefix == "." ? "" : prefix + "/";
    }
    // Settled over all events before any output, since the header is written ahead of the rows.
    // The channel column appears once some event has a channel other than 0.
    Columns columns;
    for (const auto& event : events) {
        columns.truth = columns.truth || event.scored;
        columns.channel = columns.channel || event.channel != 0;
        for (const char* member : kVehicleMembers)
            columns.vehicle = columns.vehicle || event.document.isMember(member);
    }
    const fs::path final = fs::path(folder) / "index.html";
    // It lies in the same folder so that the rename stays on one file system, and the process id
    // keeps two running processes from writing to the same temporary file.
    const fs::path temporary = fs::path(folder) / (".index.html." + std::to_string(getpid()) + ".tmp");
    {
        // The inner scope closes the stream before the file is renamed.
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
                "ul.notes{padding-left:20px}h2{font-size:1.1em;margin:20px 0 6px}svg{display:block}"
                "input#filter{font-size:1em;padding:3px 6px;width:260px}span#shown{color:#666;margin-left:8px}"
                "</style></head><body>\n"
             << "<h1>" << HtmlEscape(title) << "</h1>\n<p>" << events.size() << " plate event(s)</p>\n";
        if (!notes.empty()) {
            page << "<ul class=\"notes\">\n";
            for (const auto& note : notes)
                page << "<li>" << HtmlEscape(note) << "</li>\n";
            page << "</ul>\n";
        }
        // Channels with rates but no events are included, so the timeline is told about them too.
        const std::vector<int> channels = ChannelsOf(events, rates);
        if (!channels.empty())
            page << "<h2>Events per channel</h2>\n" << EventTimelineSvg(events, channels);
        if (!rates.empty())
            page << "<h2>Processing rate</h2>\n" << RatePlotSvg(rates);
        page << "<h2>Events</h2>\n<p><label>Filter <input id=\"filter\" type=\"search\" "
                "placeholder=\"text, country, time...\"></label><span id=\"shown\"></span></p>\n"
                "<table id=\"events\">\n<thead><tr><th>Crop</th><th>Text</th><th>OCR quality</th><th>Country</th>"
                "<th>Time (UTC)</th><th>Direction</th><th>Speed</th>"
             << (columns.vehicle ? "<th>Vehicle</th>" : "") << (columns.channel ? "<th>Channel</th>" : "")
             << (columns.truth ? "<th>Truth</th>" : "") << "</tr></thead>\n<tbody>\n";
        for (const auto& event : events)
            page << Row(event, prefix, columns);
        page << "</tbody>\n</table>\n" << kFilterScript << "</body></html>\n";
        // Flushing pushes buffered text out so that a late write error, such as a full disk, shows
        // in the check below. A file that could not be opened is caught there as well.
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
