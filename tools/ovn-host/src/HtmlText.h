#pragma once

#include <cstddef>
#include <string>

namespace OvnHost {

// Text made safe for HTML and inline SVG, in element content and in quoted attributes:
// markup characters become entities, control characters spaces.
std::string HtmlEscape(const std::string& text);

// At most maxBytes of UTF-8 text, cut between characters and marked with an ellipsis.
std::string Shortened(const std::string& text, size_t maxBytes);

// A number with a fixed count of decimals, for coordinates and labels.
std::string Decimal(double value, int decimals);

} // namespace OvnHost
