/*
 * Keeps log lines in memory so tests can search them. Both Log overloads end in the longer one,
 * which turns null strings into empty ones, optionally echoes to stderr and appends under the
 * mutex. Readers receive copies, which stay valid after Clear.
 */
#include "HostKit/Logger.h"

#include <cstdio>

#include "OVN8/ContractName.h"

namespace HostKit {

const void* RecordingLogger::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::ILogger>(this, typeName);
}

void RecordingLogger::Log(int32_t level, const char* text)
{
    Log(level, "", 0, "", text);
}

void RecordingLogger::Log(int32_t level, const char* file, int32_t line, const char* function, const char* text)
{
    LogLine entry{level, file ? file : "", line, function ? function : "", text ? text : ""};
    if (echo)
        std::fprintf(stderr, "[%d] %s:%d %s: %s\n", level, entry.file.c_str(), line, entry.function.c_str(),
                     entry.text.c_str());
    // Echoing happens before the lock, so concurrent lines may print in another order than they
    // are stored.
    std::lock_guard lock(mutex);
    lines.push_back(std::move(entry));
}

std::vector<LogLine> RecordingLogger::Lines() const
{
    std::lock_guard lock(mutex);
    return lines;
}

// Matches message text only, case-sensitively; an empty fragment matches every line.
std::vector<LogLine> RecordingLogger::Find(const std::string& fragment) const
{
    std::lock_guard lock(mutex);
    std::vector<LogLine> found;
    for (const auto& line : lines)
        if (line.text.find(fragment) != std::string::npos)
            found.push_back(line);
    return found;
}

void RecordingLogger::Clear()
{
    std::lock_guard lock(mutex);
    lines.clear();
}

} // namespace HostKit
