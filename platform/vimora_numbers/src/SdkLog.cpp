#include "SdkLog.h"

#include <atomic>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers {

namespace {
std::atomic<ILoggingObject*> sdkLogger{nullptr};
} // namespace

void VimoraRecognitionFactory::setLogger(ILoggingObject* logger)
{
    sdkLogger.store(logger);
}

namespace Internal {

void SdkLog(int level, const std::string& text)
{
    if (auto* logger = sdkLogger.load()) {
        try {
            logger->log(level, text);
        } catch (...) {
            // A failing logger must not take recognition down with it.
        }
    }
}

} // namespace Internal

} // namespace VimoraNumbers
