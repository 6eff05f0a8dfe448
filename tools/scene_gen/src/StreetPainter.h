#pragma once

#include <random>

#include <opencv2/core.hpp>

#include "FontBook.h"
#include "RoadsideCanvas.h"

namespace SceneGen {

// What drawing one side of the street needs: where to draw, fonts, and its random sources.
struct StreetPainter {
    RoadsideCanvas& canvas;
    const FontBook& fonts;
    std::mt19937& rng;
    cv::RNG& pixels;
    int side; // -1 left of the road, +1 right

    double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    int Font() { return Between(0, fonts.Count() - 1); }

    // A wall along the road, distance metres from the centre line, from z0 to z0 + length; its u runs the way one reads
    // it from the road.
    WorldPlane AlongRoad(double distance, double base, double z0, double length) const
    {
        if (side < 0)
            return {{-distance, base, z0}, {0, 0, 1}, {0, 1, 0}};
        return {{distance, base, z0 + length}, {0, 0, -1}, {0, 1, 0}};
    }

    // A board at z facing the camera, from inner to inner + width metres from the centre line.
    WorldPlane FacingCamera(double inner, double width, double base, double z) const
    {
        return {{side < 0 ? -(inner + width) : inner, base, z}, {1, 0, 0}, {0, 1, 0}};
    }

    // Flat ground at height base from inner metres outwards; u along the road, v away from it.
    WorldPlane Ground(double inner, double base, double z0) const
    {
        return {{side * inner, base, z0}, {0, 0, 1}, {static_cast<double>(side), 0, 0}};
    }
};

} // namespace SceneGen
