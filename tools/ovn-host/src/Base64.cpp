/*
 * Encodes bytes three at a time into four characters, then pads what is left to a full group of
 * four.
 */
#include "Base64.h"

namespace OvnHost {

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const uint32_t group = uint32_t(bytes[index]) << 16 | uint32_t(bytes[index + 1]) << 8 | bytes[index + 2];
        for (int shift : {18, 12, 6, 0})
            text += kAlphabet[(group >> shift) & 0x3f];
    }
    const size_t left = bytes.size() - index;
    // One byte left fills two characters, two fill three: "M" becomes "TQ==" and "Ma" becomes
    // "TWE=".
    if (left > 0) {
        uint32_t group = uint32_t(bytes[index]) << 16;
        if (left == 2)
            group |= uint32_t(bytes[index + 1]) << 8;
        text += kAlphabet[(group >> 18) & 0x3f];
        text += kAlphabet[(group >> 12) & 0x3f];
        text += left == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=';
        text += '=';
    }
    return text;
}

} // namespace OvnHost
