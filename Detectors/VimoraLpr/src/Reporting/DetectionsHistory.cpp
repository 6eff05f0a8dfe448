/*
 * Tells whether a plate text was reported within the window, and drops outdated entries along the
 * way so the map does not keep old texts for ever.
 */
#include "Reporting/DetectionsHistory.h"

namespace LprVimora {

namespace {
constexpr uint64_t kPurgeInterval = 59999;
}

bool DetectionsHistory::IsRecent(const std::string& text, uint64_t now)
{
    if (now - lastPurge > kPurgeInterval) {
        for (auto entry = reportedTexts.begin(); entry != reportedTexts.end();) {
            if (now - entry->second > Window())
                entry = reportedTexts.erase(entry);
            else
                ++entry;
        }
        lastPurge = now;
    }
    const auto found = reportedTexts.find(text);
    // The limit is exclusive: with a window of 5000, a text reported at 1000 is recent at 5999 but
    // not at 6000.
    return found != reportedTexts.end() && now - found->second < Window();
}

} // namespace LprVimora
