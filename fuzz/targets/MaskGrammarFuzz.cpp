// Any privacy mask on any plate text: the text is either replaced whole by "GDPR ON" or
// keeps its length with one run of '*' at its start or its end and every other byte kept.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "HostKit/Logger.h"
#include "LpTextMasker.h"

namespace {

bool WellFormed(const std::string& mask)
{
    if (mask.size() < 2)
        return mask.empty();
    const bool leading = mask.front() == '-';
    const bool trailing = mask.back() == '-';
    if (leading == trailing)
        return false;
    const std::string digits = leading ? mask.substr(1) : mask.substr(0, mask.size() - 1);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// '*' only over a prefix (or only over a suffix) and the input everywhere else.
bool MaskedRun(const std::string& text, const std::string& out, bool fromStart)
{
    if (out.size() != text.size())
        return false;
    size_t masked = 0;
    const size_t n = text.size();
    while (masked < n && out[fromStart ? masked : n - 1 - masked] == '*')
        ++masked;
    for (size_t i = masked; i < n; ++i) {
        const size_t at = fromStart ? i : n - 1 - i;
        if (out[at] != text[at])
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HostKit::RecordingLogger logger;
    logger.Clear();
    Fuzz::FuzzInput in(data, size);
    const std::string mask = in.Text(24);
    const std::string text = in.Rest();
    const OVN8::Framework::LpTextMasker masker(&logger, mask);
    const std::string out = masker.Apply(text);

    if (mask.empty() && out != text)
        Fuzz::Fail("an empty mask changed the text");
    if (WellFormed(mask) && !(MaskedRun(text, out, mask.back() == '-')))
        Fuzz::Fail("a counted mask did more than hide one end");
    if (!WellFormed(mask) && out != "GDPR ON")
        Fuzz::Fail("a malformed mask let the text through");
    // Only a mask the grammar refuses (not the plain "-") is worth a log line.
    if (WellFormed(mask) && !logger.Lines().empty())
        Fuzz::Fail("a valid mask was logged as invalid");
    return 0;
}
