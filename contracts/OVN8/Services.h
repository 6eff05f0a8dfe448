#pragma once

#include "OVN8/IContract.h"

namespace OVN8 {

struct IServiceProvider : IContract {
    virtual void* QueryService(const char* typeName) = 0;
};

// Levels: 0 debug, 1 info, 2 warning, 3 error. A message of level L is meant to be
// written only when GetLogLevel() <= L.
struct ILogger : IContract {
    virtual int32_t GetLogLevel() const = 0;
    virtual void Log(int32_t level, const char* text) = 0;
    virtual void Log(int32_t level, const char* file, int32_t line, const char* function, const char* text) = 0;
};

} // namespace OVN8
