/*
 * Hands each event to every registered sink in turn and gathers their counts for the summary, as
 * JSON or as text. The list of sinks has no lock of its own, so sinks are to be added before
 * processing threads deliver events. Drain comes at the end of the run, and reports taken after it
 * hold the final counts.
 */
#include "EventSinks.h"

namespace OvnHost {

void EventSinks::Deliver(int channel, const std::string& eventName, const std::string& json)
{
    for (const auto& sink : sinks)
        sink->Deliver(channel, eventName, json);
}

void EventSinks::Drain(std::chrono::milliseconds wait)
{
    // Each sink keeps delivering on its own thread while an earlier one is waited for.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (const auto& sink : sinks)
        sink->Drain(deadline);
}

std::vector<SinkReport> EventSinks::Reports() const
{
    std::vector<SinkReport> reports;
    for (const auto& sink : sinks)
        reports.push_back({sink->Kind(), sink->Target(), sink->Counts()});
    return reports;
}

Json::Value SinkReportsJson(const std::vector<SinkReport>& reports)
{
    // Made an array from the start, so a run without sinks gives [] and not null.
    Json::Value list(Json::arrayValue);
    for (const auto& report : reports) {
        Json::Value item;
        item["sink"] = report.kind;
        item["target"] = report.target;
        // The casts name one 64-bit type, since a plain long can be ambiguous among the integer
        // constructors of Json::Value.
        item["events"] = Json::Int64(report.counts.events);
        item["delivered"] = Json::Int64(report.counts.delivered);
        item["retried"] = Json::Int64(report.counts.retried);
        item["dropped"] = Json::Int64(report.counts.dropped);
        item["failed"] = Json::Int64(report.counts.failed);
        list.append(item);
    }
    return list;
}

std::string SinkReportText(const SinkReport& report)
{
    const auto& counts = report.counts;
    return report.kind + " " + report.target + ": " + std::to_string(counts.events) + " events, " +
           std::to_string(counts.delivered) + " delivered, " + std::to_string(counts.retried) + " retried, " +
           std::to_string(counts.dropped) + " dropped, " + std::to_string(counts.failed) + " failed";
}

} // namespace OvnHost
