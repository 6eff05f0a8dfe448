#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include <json/value.h>

#include "HostEvents.h"

namespace OvnHost {

// Time text the way the plug-in writes it: basic ISO form with microseconds, UTC.
std::string TimeText(uint64_t timeMs);
// The time of such a text in ms since 1970; false when it is not one.
bool ParseTimeText(const std::string& text, uint64_t& timeMs);

// One event as a JSON object: channel, name, time, time text, properties, and the
// parsed "Json" document when there is one.
Json::Value EventJson(int channel, const EventRecord& record, bool withTargets);

// Writes whole JSON lines to standard output (or another stream), one writer at a time.
class LineWriter {
public:
    explicit LineWriter(FILE* stream = stdout) : out(stream) {}
    void Write(const Json::Value& value);
    // A value already made compact JSON; the line's end is added.
    void WriteText(const std::string& compactJson);
    // Set while a progress bar is drawn on the same terminal: each line first wipes it.
    bool wipeProgress = false;

private:
    FILE* out;
    std::mutex mutex;
};

std::string CompactJson(const Json::Value& value);

} // namespace OvnHost
