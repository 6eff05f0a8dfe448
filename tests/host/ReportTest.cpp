/*
 * Writes reports from made-up events and frame rates and examines the resulting HTML page as text.
 * Each test calls WriteReport on a folder of its own, and ReadPage loads the index.html found
 * there. Svg then cuts out one picture and ChannelGroup one channel's part of it, so that counts
 * and positions can be checked per channel. MarkupFault walks through a piece of markup and
 * describes the first fault it meets. The cutting helpers return an empty string when they find
 * nothing, so tests assert that a piece is not empty where a missing one could pass unnoticed.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostRun.h"
#include "Report.h"

namespace {

// What XML asks of markup: tags nest and close, attribute values are quoted, "<" never
// and "&" only as an entity appear in text or values. An empty answer: well-formed.
std::string MarkupFault(const std::string& markup)
{
    // Names of the elements still open, innermost last.
    std::vector<std::string> open;
    // Tells whether the "&" at this index starts an accepted entity. For "&amp;" at 0 the
    // semicolon is at 4, and the name is the 3 characters between them.
    const auto entityAt = [&](size_t at) {
        const size_t end = markup.find(';', at);
        if (end == std::string::npos || end - at > 8)
            return false;
        const std::string name = markup.substr(at + 1, end - at - 1);
        // A numeric entity needs a digit after "#": the size check is there because all_of is true
        // for an empty range. Other names, and hexadecimal numbers, are reported as faults.
        return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "#39" ||
               (name.size() > 1 && name[0] == '#' &&
                std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }));
    };
    for (size_t at = 0; at < markup.size(); ++at) {
        const char c = markup[at];
        // The cast matters where char is signed: the bytes of a UTF-8 character such as the
        // ellipsis would be negative, and would pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
            return "a control character at " + std::to_string(at);
        if (c == '&' && !entityAt(at))
            return "a bare & at " + std::to_string(at);
        if (c != '<')
            continue;
        // With "<" as the last character, at + 1 equals the size, which compare() allows: it
        // compares an empty string and finds no slash.
        const bool closing = markup.compare(at + 1, 1, "/") == 0;
        size_t end = at + (closing ? 2 : 1);
        const size_t nameStart = end;
        while (end < markup.size() && (std::isalnum(static_cast<unsigned char>(markup[end])) || markup[end] == '-'))
            ++end;
        const std::string name = markup.substr(nameStart, end - nameStart);
        // Anything but a letter, digit or hyphen after "<" ends here, so comments and doctypes are
        // reported as well. Callers pass only cut-out elements, not the whole page.
        if (name.empty())
            return "a bare < at " + std::to_string(at);
        // A ">" inside quotes does not end the tag. A quote that is never closed therefore runs to
        // the end of the text and is reported as an unfinished tag.
        bool quoted = false;
        for (; end < markup.size() && (quoted || markup[end] != '>'); ++end) {
            if (markup[end] == '"')
                quoted = !quoted;
            else if (quoted && markup[end] == '<')
                return "a < in a value at " + std::to_string(end);
            else if (quoted && markup[end] == '&' && !entityAt(end))
                return "a bare & in a value at " + std::to_string(end);
        }
        if (end >= markup.size())
            return "an unfinished tag at " + std::to_string(at);
        if (closing) {
            // A closing tag must match the innermost open element: "<g><text></g>" gives "</g>
            // closes <text>".
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
            open.pop_back();
        } else if (markup[end - 1] != '/') {
            open.push_back(name);
        }
        // Moves to the tag's ">", which the loop then steps over, so the contents of a tag are not
        // read a second time as text.
        at = end;
    }
    return open.empty() ? "" : "<" + open.back() + "> is never closed";
}

// The first <svg class="..."> element of the page, whole.
std::string Svg(const std::string& html, const std::string& svgClass)
{
    // The class has to be the first attribute of the element for this search to find it.
    const size_t start = html.find("<svg class=\"" + svgClass + "\"");
    const size_t end = html.find("</svg>", start);
    // The 6 is the length of "</svg>", which keeps the closing tag in the result so that
    // MarkupFault sees a complete element.
    return start == std::string::npos || end == std::string::npos ? "" : html.substr(start, end + 6 - start);
}

// Counts occurrences that do not overlap. The part must not be empty, since the search would then
// stay at the same place forever.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The part of the page between a channel's group and its end.
std::string ChannelGroup(const std::string& svg, int channel)
{
    // The quote after the number keeps channel 1 from matching channel 10.
    const size_t start = svg.find("<g class=\"channel\" data-channel=\"" + std::to_string(channel) + "\"");
    // Ends at the first closing tag, so a channel's group must not contain another group, or its
    // row would be cut short.
    const size_t end = svg.find("</g>", start);
    return start == std::string::npos || end == std::string::npos ? "" : svg.substr(start, end - start);
}

// An empty text makes an event for an unread plate: it gets no hypothesis, and the quality passed
// in is ignored.
OvnHost::PlateEvent Event(int channel, uint64_t time, const std::string& text, int quality)
{
    OvnHost::PlateEvent event;
    event.channel = channel;
    event.time = time;
    event.name = text.empty() ? "plateUnrecognized" : "plateRecognized";
    if (!text.empty()) {
        event.document["Hypotheses"][0]["PlateFull"] = text;
        event.document["Hypotheses"][0]["OCRQuality"] = quality;
        event.document["Hypotheses"][0]["PlateCountry"] = "Poland";
    }
    return event;
}

std::string ReadPage(const TemporaryFolder& folder)
{
    std::ifstream page(folder / "report/index.html");
    return std::string((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
}

// Milliseconds since the epoch: 2023-11-14 22:13:20 UTC, the time the timeline test looks for.
constexpr uint64_t kStart = 1'700'000'000'000ULL;

TEST(Report, TimelineHasOneMarkPerEventInItsChannelsRowTellingRecognisedApart)
{
    TemporaryFolder folder;
    // Channel 2 ran and saw nothing: its row is there, empty.
    const std::vector<OvnHost::PlateEvent> events = {Event(0, kStart, "AB123", 91), Event(1, kStart + 500, "", 0),
                                                     Event(0, kStart + 4000, "", 0),
                                                     Event(0, kStart + 9000, "CD456", 77)};
    const std::vector<OvnHost::ChannelRates> rates = {
        {0, {{1, 20}, {2, 25}}}, {1, {{1, 24}}}, {2, {{1, 30}, {2, 31}, {3, 29}}}};
    OvnHost::WriteReport(folder / "report", "", events, "run", {}, rates);
    const std::string html = ReadPage(folder);
    const std::string timeline = Svg(html, "timeline");
    ASSERT_FALSE(timeline.empty()) << html;
    EXPECT_EQ(MarkupFault(timeline), "") << timeline;

    // Expected marks by channel, recognized first, then unrecognized.
    const std::map<int, std::pair<size_t, size_t>> expected = {{0, {2, 1}}, {1, {0, 1}}, {2, {0, 0}}};
    for (const auto& [channel, counts] : expected) {
        const std::string row = ChannelGroup(timeline, channel);
        // Without this a missing row would pass for channel 2, because counting in an empty string
        // also gives 0 and 0.
        ASSERT_FALSE(row.empty()) << "no row of channel " << channel;
        EXPECT_EQ(Count(row, "class=\"mark recognized\""), counts.first) << "channel " << channel;
        EXPECT_EQ(Count(row, "class=\"mark unrecognized\""), counts.second) << "channel " << channel;
    }
    // Marks stand at their times: the later the event, the further right.
    const std::string row = ChannelGroup(timeline, 0);
    std::vector<double> xs;
    // For each mark, reads the number after the next x=" that follows its class; stod stops at the
    // closing quote. The x attribute must therefore come after the class.
    for (size_t at = row.find("class=\"mark"); at != std::string::npos; at = row.find("class=\"mark", at + 1))
        xs.push_back(std::stod(row.substr(row.find("x=\"", at) + 3)));
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_LT(xs[0], xs[1]);
    EXPECT_LT(xs[1], xs[2]);
    EXPECT_NE(row.find("AB123, Poland at 2023-11-14 22:13:20.000"), std::string::npos) << row;
}

TEST(Report, TableShowsTheOcrQualityOfEachEvent)
{
    TemporaryFolder folder;
    OvnHost::WriteReport(folder / "report", "", {Event(0, kStart, "AB123", 91), Event(0, kStart + 40, "", 0)}, "run");
    const std::string html = ReadPage(folder);
    EXPECT_NE(html.find("<th>Text</th><th>OCR quality</th>"), std::string::npos);
    EXPECT_NE(html.find(">AB123</td><td class=\"number quality\">91</td>"), std::string::npos) << html;
    EXPECT_NE(html.find(">(unreadable)</td><td class=\"number quality\">-</td>"), std::string::npos) << html;
}

TEST(Report, RatePlotHasALinePerChannelThroughItsSamplesAndLabelledAxes)
{
    TemporaryFolder folder;
    const std::vector<OvnHost::ChannelRates> rates = {{0, {{1, 20}, {2, 25}, {3, 22}}}, {3, {{0.5, 7}}}};
    OvnHost::WriteReport(folder / "report", "", {}, "run", {}, rates);
    const std::string plot = Svg(ReadPage(folder), "rates");
    ASSERT_FALSE(plot.empty());
    EXPECT_EQ(MarkupFault(plot), "") << plot;
    EXPECT_NE(plot.find(">input time (s)</text>"), std::string::npos);
    EXPECT_NE(plot.find(">frames per second</text>"), std::string::npos);
    const std::string first = ChannelGroup(plot, 0);
    const size_t points = first.find("points=\"");
    ASSERT_NE(points, std::string::npos) << first;
    // Takes the text between the quotes of the points attribute; 8 is the length of points="
    // itself.
    const std::string list = first.substr(points + 8, first.find('"', points + 8) - points - 8);
    // Each point is written as "x,y", so three samples give three commas.
    EXPECT_EQ(Count(list, ","), 3u) << list;
    // (20 + 25 + 22) / 3 is 22.33, shown with one decimal.
    EXPECT_NE(first.find("mean 22.3 fps"), std::string::npos) << first;
    // A single sample is still seen.
    EXPECT_NE(ChannelGroup(plot, 3).find("<circle"), std::string::npos);
}

TEST(Report, RatePlotLegendOfManyChannelsStaysInsideThePictureWithoutOverlaps)
{
    TemporaryFolder folder;
    std::vector<OvnHost::ChannelRates> rates;
    for (int channel = 0; channel < 21; ++channel)
        rates.push_back({channel, {{1, 20.0 + channel}, {2, 25}}});
    OvnHost::WriteReport(folder / "report", "", {}, "run", {}, rates);
    const std::string plot = Svg(ReadPage(folder), "rates");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(plot, size, std::regex("width=\"([0-9.]+)\" height=\"([0-9.]+)\""))) << plot;
    const double width = std::stod(size[1]), height = std::stod(size[2]);
    // Captures the position and channel number of each legend label. It has to be a named object,
    // because the iterators below refer to it while they run.
    const std::regex label("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\">channel ([0-9]+): mean");
    std::set<std::pair<double, double>> places;
    int labels = 0;
    for (std::sregex_iterator it(plot.begin(), plot.end(), label), end; it != end; ++it, ++labels) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        EXPECT_LE(x + 150, width) << (*it)[0];
        EXPECT_LE(y + 4, height) << (*it)[0];
        // insert() reports false for a position that is already taken.
        EXPECT_TRUE(places.insert({x, y}).second) << "two labels at " << x << "," << y;
    }
    // If the pattern matched nothing, the loop would check nothing and pass; the count rules that
    // out.
    EXPECT_EQ(labels, 21);
}

TEST(Report, PageFetchesNothingAndFiltersItsRowsInline)
{
    TemporaryFolder folder;
    OvnHost::WriteReport(folder / "report", "", {Event(0, kStart, "AB123", 91)}, "run", {}, {{0, {{1, 25}}}});
    const std::string html = ReadPage(folder);
    EXPECT_NE(html.find("<input id=\"filter\""), std::string::npos);
    EXPECT_NE(html.find("querySelectorAll('#events tbody tr')"), std::string::npos);
    EXPECT_NE(html.find("<table id=\"events\">"), std::string::npos);
    EXPECT_EQ(Count(html, "<script"), 1u);
    EXPECT_EQ(html.find("<script src"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    EXPECT_EQ(html.find("https://"), std::string::npos);
    // The only address is the SVG namespace, which names and fetches nothing.
    EXPECT_EQ(Count(html, "http://"), Count(html, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(Report, TextsFromEventsAreEscapedInTheTableAndTheTimeline)
{
    struct Case {
        std::string text;
        std::string shown; // as it must appear in the page
        std::string raw;   // what must not appear
    };
    // The control character must turn into a space. The 300-character text is cut to 100
    // characters and an ellipsis, so 101 in a row must appear nowhere in the page.
    const std::vector<Case> cases = {
        {"<b>X1</b>", "&lt;b&gt;X1&lt;/b&gt;", "<b>X1"},
        {"A&B", "A&amp;B", "A&B"},
        {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
        {"it's", "it&#39;s", "it's"},
        {"</svg><script>alert(1)</script>", "&lt;/svg&gt;&lt;script&gt;alert(1)&lt;/script&gt;", "<script>alert"},
        {"TAB\x01X", "TAB X", "TAB\x01X"},
        {std::string(300, 'W'), std::string(100, 'W') + "\u2026", std::string(101, 'W')},
    };
    for (const auto& [text, shown, raw] : cases) {
        TemporaryFolder folder;
        OvnHost::PlateEvent event = Event(0, kStart, text, 50);
        // The same text is used as country, so one event tests both table columns and both parts
        // of the timeline's title.
        event.document["Hypotheses"][0]["PlateCountry"] = text;
        OvnHost::WriteReport(folder / "report", "", {event}, "run", {}, {{0, {{1, 25}}}});
        const std::string html = ReadPage(folder);
        const std::string timeline = Svg(html, "timeline");
        EXPECT_EQ(MarkupFault(timeline), "") << text;
        EXPECT_EQ(MarkupFault(Svg(html, "rates")), "") << text;
        EXPECT_EQ(MarkupFault(html.substr(html.find("<table"), html.find("</table>") + 8 - html.find("<table"))), "")
            << text;
        // Searches the whole page, its script included, so the raw text must not occur in the
        // fixed parts either.
        EXPECT_EQ(html.find(raw), std::string::npos) << text;
        EXPECT_NE(html.find("<td class=\"plate\">" + shown + "</td>"), std::string::npos) << text;
        EXPECT_NE(html.find("<td class=\"number quality\">50</td><td>" + shown + "</td>"), std::string::npos) << text;
        // The title holds the text and the country, cut at 80 characters in all: for the
        // 300-character text the cut comes before the country.
        EXPECT_NE(
            timeline.find("<title>" + (text.size() > 80 ? std::string(80, 'W') + "\u2026" : shown + ", " + shown)),
            std::string::npos)
            << text;
    }
}

} // namespace
