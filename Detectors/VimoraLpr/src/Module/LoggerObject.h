#pragma once

#include <string>

#include "OVN8/Services.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

// Passes the SDK's log lines to the host logger: SDK level 0 is an error, every other
// level debug.
class LoggerObject final : public VimoraNumbers::ILoggingObject {
public:
    explicit LoggerObject(OVN8::ILogger* logger) : logger(logger) {}
    void log(int level, const std::string& text) override;

private:
    OVN8::ILogger* logger;
};

} // namespace LprVimora
