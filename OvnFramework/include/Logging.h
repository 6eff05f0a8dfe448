#pragma once

#include <cstdint>
#include <string>

#include "OVN8/Services.h"

namespace OVN8::Framework {

enum LogLevel : int32_t { LogDebug = 0, LogInfo = 1, LogWarning = 2, LogError = 3 };

// True when a message of this level would reach the host: a logger exists and its
// level is at most the message's.
bool ShouldLog(const OVN8::ILogger* logger, int32_t level) noexcept;

// Writes one line through the host logger. Never throws, whatever the logger does.
void WriteLog(OVN8::ILogger* logger, int32_t level, const char* file, int32_t line, const char* function,
              const std::string& text) noexcept;

} // namespace OVN8::Framework

// The text expression is evaluated only when the message will be written.
#define OVN_LOG(logger, level, file, function, text)                                                                   \
    do {                                                                                                               \
        if (::OVN8::Framework::ShouldLog((logger), (level)))                                                           \
            ::OVN8::Framework::WriteLog((logger), (level), (file), __LINE__, (function), (text));                      \
    } while (false)
