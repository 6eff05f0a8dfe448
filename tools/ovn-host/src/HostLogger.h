#pragma once

#include <mutex>

#include "OVN8/Contracts.h"

namespace OvnHost {

// Writes the plug-in's log lines at or above a level to standard error.
class HostLogger final : public OVN8::ILogger {
public:
    explicit HostLogger(int32_t level) : level(level) {}
    using OVN8::ILogger::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    int32_t GetLogLevel() const override;
    void Log(int32_t messageLevel, const char* text) override;
    void Log(int32_t messageLevel, const char* file, int32_t line, const char* function, const char* text) override;

private:
    int32_t level;
    std::mutex mutex;
};

// While it lives, the plug-in's start-up lines on the calling thread are asked for (level
// "info") and watched for the line that says its engine is ready; they are printed only at
// the logger's own level. A channel of a file or a folder uses it before its first frame.
class EngineReadyWatch {
public:
    EngineReadyWatch();
    ~EngineReadyWatch();
    EngineReadyWatch(const EngineReadyWatch&) = delete;
    EngineReadyWatch& operator=(const EngineReadyWatch&) = delete;

    bool Ready() const { return ready; }

    // What the plug-in writes once its engine is built.
    static constexpr const char* kReadyLine = "Finished initializing lpr detector.";

private:
    friend class HostLogger;
    bool ready = false;
    EngineReadyWatch* outer;
};

// Answers the services the plug-in asks for at start-up.
class HostServices final : public OVN8::IServiceProvider {
public:
    HostServices(OVN8::ILogger* logger, OVN8::Analytics::ITargetEnumeratorFactory* targets)
        : logger(logger), targets(targets)
    {
    }
    using OVN8::IServiceProvider::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    void* QueryService(const char* typeName) override;

private:
    OVN8::ILogger* logger;
    OVN8::Analytics::ITargetEnumeratorFactory* targets;
};

} // namespace OvnHost
