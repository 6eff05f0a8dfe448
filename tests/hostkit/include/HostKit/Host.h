#pragma once

// Everything a test needs to play the host.
#include "HostKit/Buffers.h"
#include "HostKit/Events.h"
#include "HostKit/Logger.h"
#include "HostKit/Plugin.h"
#include "HostKit/Properties.h"
#include "HostKit/ServiceProvider.h"
#include "HostKit/Targets.h"
#include "HostKit/Visual.h"

namespace HostKit {

// A complete recording host: logger, services, event factory with a statistics
// sink, and target enumerator factory, wired together.
struct Host {
    explicit Host(int32_t logLevel = 0) : logger(logLevel)
    {
        services.Add<OVN8::ILogger>(&logger).Add<OVN8::Analytics::ITargetEnumeratorFactory>(&targets);
        events.sink = &sink;
    }

    RecordingLogger logger;
    RecordingTargetEnumeratorFactory targets;
    RecordingSink sink;
    RecordingEventFactory events;
    ServiceProvider services;
};

} // namespace HostKit
