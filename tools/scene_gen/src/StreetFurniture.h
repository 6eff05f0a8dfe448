#pragma once

#include "StreetPainter.h"

namespace SceneGen {

// Things standing on the pavement near the kerb, their faces towards the camera.
enum class FurnitureKind { Bollard, SignPost, ABoard, Bin, Cabinet, Planter, Tree, AdvertPanel, Barrier };

struct Furniture {
    FurnitureKind kind = FurnitureKind::Bollard;
    double z = 0;     // its face nearest the camera
    double inner = 0; // its edge nearest the road, metres from the centre line
};

void DrawFurniture(StreetPainter& painter, const Furniture& item);

// A pedestrian guard rail along the kerb: posts, rails and many thin bars, sometimes a banner tied to it.
void DrawRailing(StreetPainter& painter, double distance, double z0, double length);

} // namespace SceneGen
