#pragma once

#include <memory>
#include <vector>

#include <json/value.h>

#include "EventSink.h"

namespace OvnHost {

// One sink's figures for the summary.
struct SinkReport {
    std::string kind;
    std::string target;
    SinkCounts counts;
};

// Every sink of the run: each event goes to all of them.
class EventSinks {
public:
    void Add(std::unique_ptr<EventSink> sink) { sinks.push_back(std::move(sink)); }
    bool Empty() const { return sinks.empty(); }

    void Deliver(int channel, const std::string& eventName, const std::string& json);
    // Drains all of them against one deadline, then they deliver no more.
    void Drain(std::chrono::milliseconds wait);
    std::vector<SinkReport> Reports() const;

private:
    std::vector<std::unique_ptr<EventSink>> sinks;
};

// The summary's "sinks" list, and one line per sink for standard error.
Json::Value SinkReportsJson(const std::vector<SinkReport>& reports);
std::string SinkReportText(const SinkReport& report);

} // namespace OvnHost
