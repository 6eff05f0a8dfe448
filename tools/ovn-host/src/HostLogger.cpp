/*
 * Prints the plug-in's log lines to standard error, spots the line that reports a finished engine,
 * and answers the plug-in's requests for services. An EngineReadyWatch registers itself for its
 * thread; while it lives, HostLogger reports a more talkative level and marks the watch when that
 * line arrives.
 */
#include "HostLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "OVN8/ContractName.h"

namespace OvnHost {

namespace {
const char* LevelName(int32_t level)
{
    switch (level) {
    case 0:
        return "debug";
    case 1:
        return "info";
    case 2:
        return "warning";
    default:
        return "error";
    }
}

constexpr int32_t kInfo = 1;
// The innermost watch of each thread, so channels starting on different threads do not see each
// other's lines.
thread_local EngineReadyWatch* watch = nullptr;
} // namespace

EngineReadyWatch::EngineReadyWatch() : outer(watch)
{
    watch = this;
}

// Restores the enclosing watch, so nested watches must end in reverse order, on the thread that
// made them.
EngineReadyWatch::~EngineReadyWatch()
{
    watch = outer;
}

int32_t HostLogger::GetLogLevel() const
{
    // At level 2 a watched thread reports 1, so the plug-in does not hold back its info lines;
    // level 0 stays 0. Log still filters by the real level.
    return watch != nullptr ? std::min(level, kInfo) : level;
}

const void* HostLogger::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::ILogger>(this, typeName);
}

void HostLogger::Log(int32_t messageLevel, const char* text)
{
    if (messageLevel < level)
        return;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[%s] %s\n", LevelName(messageLevel), text ? text : "");
}

void HostLogger::Log(int32_t messageLevel, const char* file, int32_t line, const char* function, const char* text)
{
    // Checked before the level filter, since the ready line may be one that is not to be printed.
    if (watch != nullptr && text != nullptr && std::strcmp(text, EngineReadyWatch::kReadyLine) == 0)
        watch->ready = true;
    if (messageLevel < level)
        return;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[%s] %s:%d %s: %s\n", LevelName(messageLevel), file ? file : "", line,
                 function ? function : "", text ? text : "");
}

const void* HostServices::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IServiceProvider>(this, typeName);
}

void* HostServices::QueryService(const char* typeName)
{
    if (OVN8::IsContract<OVN8::ILogger>(typeName))
        return logger;
    if (OVN8::IsContract<OVN8::Analytics::ITargetEnumeratorFactory>(typeName))
        return targets;
    return nullptr;
}

} // namespace OvnHost
