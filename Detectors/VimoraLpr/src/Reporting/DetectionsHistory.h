#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace LprVimora {

// Recently reported plate texts, to drop repeated reports of the same plate.
class DetectionsHistory {
public:
    void SetWindow(int32_t milliseconds) noexcept { windowMs = milliseconds; }
    int32_t GetWindow() const noexcept { return windowMs; }

    // Purges old entries at most once a minute of frame time, then tells whether the
    // text was reported less than a window ago.
    bool IsRecent(const std::string& text, uint64_t now);
    // Records a report of the text at now.
    void Remember(const std::string& text, uint64_t now) { reportedTexts[text] = now; }
    size_t Size() const noexcept { return reportedTexts.size(); }

private:
    uint64_t Window() const noexcept { return static_cast<uint64_t>(static_cast<int64_t>(windowMs)); }

    std::unordered_map<std::string, uint64_t> reportedTexts;
    int32_t windowMs = 0;
    uint64_t lastPurge = 0;
};

} // namespace LprVimora
