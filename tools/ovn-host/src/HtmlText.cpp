/*
 * Small text helpers for generated HTML and SVG: escaping, shortening and number formatting.
 */
#include "HtmlText.h"

#include <cmath>
#include <cstdio>

namespace OvnHost {

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Not allowed in XML, so not in SVG either.
            const bool control = (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
            // Tab and line feed pass through; a carriage return becomes a space.
            out.push_back(control ? ' ' : c);
        }
    }
    return out;
}

std::string Shortened(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Bytes of the form 10xxxxxx continue a character. Cutting "aéb" at 2 would split the é, so
    // end moves back to 1 and the result is "a" with the ellipsis, whose own bytes come on top of
    // maxBytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    return text.substr(0, end) + "\u2026";
}

// Infinity and NaN are written as zero, since neither is a valid coordinate.
std::string Decimal(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(value) ? value : 0.0);
    return text;
}

} // namespace OvnHost
