#include "Logging.h"

namespace OVN8::Framework {

bool ShouldLog(const OVN8::ILogger* logger, int32_t level) noexcept
{
    if (logger == nullptr)
        return false;
    try {
        return logger->GetLogLevel() <= level;
    } catch (...) {
        return false;
    }
}

void WriteLog(OVN8::ILogger* logger, int32_t level, const char* file, int32_t line, const char* function,
              const std::string& text) noexcept
{
    if (logger == nullptr)
        return;
    try {
        logger->Log(level, file, line, function, text.c_str());
    } catch (...) {
        // A logger that throws must not take the frame or the host call with it.
    }
}

} // namespace OVN8::Framework
