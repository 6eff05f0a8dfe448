/*
 * Draws plate events as an SVG text: a legend, one row per channel and a time axis below. The
 * earliest and latest event set the time span, and one function maps times to horizontal positions
 * for both marks and ticks, so the two line up. Rows follow the order of the channel list; an
 * event whose channel is not in that list still widens the span but gets no mark.
 */
#include "EventTimeline.h"

#include <algorithm>

#include "HtmlText.h"
#include "ReadableTime.h"

namespace OvnHost {

namespace {
// In SVG units. The left margin holds the channel labels, kTop the legend and kAxis the tick
// labels with the caption; 1000 - 90 - 20 leaves 890 for the plot.
constexpr double kWidth = 1000, kLeft = 90, kRight = 20, kTop = 24, kRow = 28, kAxis = 36;
constexpr int kTicks = 5;
constexpr size_t kMaxTitleBytes = 80; // of texts from the plug-in
constexpr const char* kRecognizedColour = "#2a8a2a";
constexpr const char* kUnrecognizedColour = "#c0392b";

// The time of day of a tick: "22:13:20.440".
std::string TickLabel(uint64_t timeMs)
{
    // Drops the 11 characters of date and separator before the time of day; a shorter text is kept
    // whole.
    const std::string text = ReadableTime(timeMs);
    return text.size() > 11 ? text.substr(11) : text;
}
} // namespace

std::string EventTimelineSvg(const std::vector<PlateEvent>& events, const std::vector<int>& channels)
{
    uint64_t first = 0, last = 0;
    if (!events.empty()) {
        // The events need not be sorted. The check for an empty list matters because both
        // iterators are dereferenced below.
        const auto [earliest, latest] = std::minmax_element(
            events.begin(), events.end(), [](const PlateEvent& a, const PlateEvent& b) { return a.time < b.time; });
        first = earliest->time;
        last = latest->time;
    }
    // A second either side: marks stay off the edges, and one event still has a span.
    first = first > 1000 ? first - 1000 : 0;
    // Together with the margin before, the span is at least 1000 ms, so x never divides by zero;
    // without events the axis runs from 0 to 1000 ms.
    last += 1000;
    const double span = static_cast<double>(last - first), plotWidth = kWidth - kLeft - kRight;
    // A single event at 5000 ms gives first = 4000 and span = 2000, so it lands at 90 + 0.5 * 890
    // = 535.0. Times must not be before first, as the subtraction is unsigned.
    const auto x = [&](uint64_t time) { return Decimal(kLeft + (time - first) / span * plotWidth, 1); };
    // Two channels give 24 + 2 * 28 + 36 = 116.
    const double height = kTop + kRow * static_cast<double>(channels.size()) + kAxis;

    std::string svg = "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Decimal(kWidth, 0) +
                      "\" height=\"" + Decimal(height, 0) + "\" viewBox=\"0 0 " + Decimal(kWidth, 0) + " " +
                      Decimal(height, 0) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<rect x=\"" + Decimal(kLeft, 0) + "\" y=\"4\" width=\"10\" height=\"10\" fill=\"" + kRecognizedColour +
           "\"/><text x=\"" + Decimal(kLeft + 14, 0) + "\" y=\"13\">recognised</text>";
    svg += "<rect x=\"" + Decimal(kLeft + 100, 0) + "\" y=\"7\" width=\"10\" height=\"5\" fill=\"" +
           kUnrecognizedColour + "\"/><text x=\"" + Decimal(kLeft + 114, 0) + "\" y=\"13\">unrecognised</text>\n";
    for (size_t row = 0; row < channels.size(); ++row) {
        // The centre of the row: 38 for the first, 66 for the second.
        const double middle = kTop + kRow * (static_cast<double>(row) + 0.5);
        svg += "<g class=\"channel\" data-channel=\"" + std::to_string(channels[row]) + "\"><text x=\"" +
               Decimal(kLeft - 8, 0) + "\" y=\"" + Decimal(middle + 4, 1) + "\" text-anchor=\"end\">channel " +
               std::to_string(channels[row]) + "</text><line x1=\"" + Decimal(kLeft, 0) + "\" y1=\"" +
               Decimal(middle, 1) + "\" x2=\"" + Decimal(kWidth - kRight, 0) + "\" y2=\"" + Decimal(middle, 1) +
               "\" stroke=\"#ccc\"/>\n";
        // Goes through all events once per channel, so the work grows with channels times events.
        for (const auto& event : events) {
            if (event.channel != channels[row])
                continue;
            const bool recognized = event.Recognized();
            // Half height tells unrecognised plates apart without relying on colour. Marks are
            // centred on the row's line: in the first row a tall one starts at 29, a short one at
            // 33.5.
            const double markHeight = recognized ? 18 : 9;
            std::string title = event.ShownText();
            const Json::Value country = event.Hypothesis()["PlateCountry"];
            // The country is optional: a missing or non-text value leaves the title with the plate
            // text alone.
            if (country.isString() && !country.asString().empty())
                title += ", " + country.asString();
            // The title is shortened before it is escaped, so the cut cannot fall inside an HTML
            // entity.
            svg += std::string("<rect class=\"mark ") + (recognized ? "recognized" : "unrecognized") + "\" x=\"" +
                   x(event.time) + "\" y=\"" + Decimal(middle - markHeight / 2, 1) + "\" width=\"3\" height=\"" +
                   Decimal(markHeight, 0) + "\" fill=\"" + (recognized ? kRecognizedColour : kUnrecognizedColour) +
                   "\"><title>" + HtmlEscape(Shortened(title, kMaxTitleBytes)) + " at " +
                   HtmlEscape(ReadableTime(event.time)) + "</title></rect>\n";
        }
        svg += "</g>\n";
    }
    const double axis = kTop + kRow * static_cast<double>(channels.size());
    svg += "<line x1=\"" + Decimal(kLeft, 0) + "\" y1=\"" + Decimal(axis, 1) + "\" x2=\"" +
           Decimal(kWidth - kRight, 0) + "\" y2=\"" + Decimal(axis, 1) + "\" stroke=\"#888\"/>\n";
    for (int tick = 0; tick < kTicks; ++tick) {
        // Five ticks split the span into quarters, with the first and last on the ends of the
        // axis: 4000, 4500, 5000, 5500 and 6000 for the example above.
        const uint64_t time = first + static_cast<uint64_t>(span * tick / (kTicks - 1));
        // The outer labels are aligned inwards so that they do not reach past the ends of the
        // plot.
        const std::string anchor = tick == 0 ? "start" : tick == kTicks - 1 ? "end" : "middle";
        svg += "<line x1=\"" + x(time) + "\" y1=\"" + Decimal(axis, 1) + "\" x2=\"" + x(time) + "\" y2=\"" +
               Decimal(axis + 4, 1) + "\" stroke=\"#888\"/><text x=\"" + x(time) + "\" y=\"" + Decimal(axis + 16, 1) +
               "\" text-anchor=\"" + anchor + "\">" + HtmlEscape(TickLabel(time)) + "</text>\n";
    }
    svg += "<text x=\"" + Decimal(kLeft + plotWidth / 2, 0) + "\" y=\"" + Decimal(axis + 31, 1) +
           "\" text-anchor=\"middle\">time (UTC)</text>\n</svg>\n";
    return svg;
}

} // namespace OvnHost
