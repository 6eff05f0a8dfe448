#pragma once

#include <cstdint>
#include <string>

#include "OVN8/Services.h"

namespace OVN8::Framework {

// Hides part or all of a plate text by a privacy mask: "" keeps texts, "N-" hides
// the first N bytes, "-N" the last N, and "-" or any other mask replaces the whole
// text by "GDPR ON".
class LpTextMasker {
public:
    LpTextMasker() = default;
    // The logger is used only to report an invalid mask and is not kept.
    LpTextMasker(OVN8::ILogger* logger, const std::string& mask);

    std::string Apply(const std::string& text) const;

private:
    using Action = void (LpTextMasker::*)(std::string&) const;

    void KeepAll(std::string& text) const;
    void MaskFirst(std::string& text) const;
    void MaskLast(std::string& text) const;
    void ReplaceAll(std::string& text) const;
    size_t MaskedLength(size_t textLength) const;

    int32_t count = 0;
    Action action = &LpTextMasker::KeepAll;
};

} // namespace OVN8::Framework
