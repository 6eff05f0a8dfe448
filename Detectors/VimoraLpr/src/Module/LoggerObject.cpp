/*
 * Every SDK line reaches the host under the same file tag and the function name "log".
 */
#include "Module/LoggerObject.h"

#include "Logging.h"

namespace LprVimora {

namespace {
constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraEngine";
}

void LoggerObject::log(int level, const std::string& text)
{
    const int32_t hostLevel = level == 0 ? OVN8::Framework::LogError : OVN8::Framework::LogDebug;
    OVN_LOG(logger, hostLevel, kLogFile, "log", text);
}

} // namespace LprVimora
