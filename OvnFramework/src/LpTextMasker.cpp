/*
 * Hides all or part of a text under a rule parsed once from a short mask string. The constructor
 * picks one of four member functions and, where needed, a count; Apply runs that function on a
 * copy of the text. The mask "3-" stars the first three bytes, "-4" the last four, a lone "-"
 * swaps the whole text for a fixed string, and an empty mask keeps it.
 */
#include "LpTextMasker.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "Logging.h"

namespace OVN8::Framework {
namespace {

constexpr const char* kLogFile = "OvnFramework/src/LpTextMasker";
constexpr char kMaskChar = '*';
constexpr const char* kReplacement = "GDPR ON";

bool AllDigits(const std::string& text, size_t from, size_t to)
{
    // The from < to test is needed because all_of is true for an empty range.
    return from < to &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// strtol semantics (saturating at the long range), then the low 32 bits.
int32_t ReadCount(const std::string& digits)
{
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

} // namespace

LpTextMasker::LpTextMasker(OVN8::ILogger* logger, const std::string& mask)
{
    const size_t length = mask.size();
    if (length == 0) {
        action = &LpTextMasker::KeepAll;
    } else if (length >= 2 && mask.back() == '-' && AllDigits(mask, 0, length - 1)) {
        count = ReadCount(mask.substr(0, length - 1));
        action = &LpTextMasker::MaskFirst;
    } else if (length >= 2 && mask.front() == '-' && AllDigits(mask, 1, length)) {
        count = ReadCount(mask.substr(1));
        action = &LpTextMasker::MaskLast;
    } else if (mask == "-") {
        action = &LpTextMasker::ReplaceAll;
    } else {
        // A mask that fits no form, such as "3" or "a-b", gets the strictest rule, so no text is
        // left visible.
        OVN_LOG(logger, LogError, kLogFile, "LpTextMasker",
                fmt::format("Invalid mask format, masking all symbols, requested bad mask: {}", mask));
        action = &LpTextMasker::ReplaceAll;
    }
}

std::string LpTextMasker::Apply(const std::string& text) const
{
    std::string copy = text;
    (this->*action)(copy);
    return copy;
}

size_t LpTextMasker::MaskedLength(size_t textLength) const
{
    // A negative count sign-extends to a huge number and so hides everything.
    const auto n = static_cast<uint64_t>(static_cast<int64_t>(count));
    // A count of 5 on a text of 3 bytes gives 3, which keeps both fills inside the text.
    return static_cast<size_t>(std::min<uint64_t>(n, textLength));
}

void LpTextMasker::KeepAll(std::string&) const {}

void LpTextMasker::MaskFirst(std::string& text) const
{
    std::fill_n(text.begin(), MaskedLength(text.size()), kMaskChar);
}

void LpTextMasker::MaskLast(std::string& text) const
{
    const size_t n = MaskedLength(text.size());
    std::fill(text.end() - static_cast<std::ptrdiff_t>(n), text.end(), kMaskChar);
}

void LpTextMasker::ReplaceAll(std::string& text) const
{
    // The fixed string hides the length as well; even an empty text becomes it.
    text = kReplacement;
}

} // namespace OVN8::Framework
