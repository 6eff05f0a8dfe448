#pragma once

namespace OVN8::Framework {

// A rectangle in fractions of the frame: x and width of the width, y and height of
// the height, origin at the top-left corner.
struct NormRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const NormRect&) const = default;
};

} // namespace OVN8::Framework
