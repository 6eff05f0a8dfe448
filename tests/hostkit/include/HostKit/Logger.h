/*
 * An in-memory log that a test passes to the plug-in and searches afterwards. Both Log overloads
 * feed one list of lines, and Contains and Count are built on Find, so all three match text in the
 * same way.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "OVN8/Contracts.h"

namespace HostKit {

struct LogLine {
    int32_t level = 0;
    std::string file;
    int32_t line = 0;
    std::string function;
    std::string text;
};

// Keeps every line it is given; thread-safe. Can echo to standard error.
class RecordingLogger final : public OVN8::ILogger {
public:
    explicit RecordingLogger(int32_t level = 0, bool echo = false) : logLevel(level), echo(echo) {}

    using OVN8::ILogger::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    int32_t GetLogLevel() const override { return logLevel; }
    void Log(int32_t level, const char* text) override;
    void Log(int32_t level, const char* file, int32_t line, const char* function, const char* text) override;

    void SetLevel(int32_t level) { logLevel = level; }
    // Returns a copy, so the result stays valid while further lines are logged.
    std::vector<LogLine> Lines() const;
    // Lines whose text contains the fragment.
    std::vector<LogLine> Find(const std::string& fragment) const;
    bool Contains(const std::string& fragment) const { return !Find(fragment).empty(); }
    // Counts matching lines, not occurrences: a line holding the fragment twice adds one.
    size_t Count(const std::string& fragment) const { return Find(fragment).size(); }
    void Clear();

private:
    int32_t logLevel;
    bool echo;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
};

} // namespace HostKit
