#pragma once

#include "StreetPainter.h"

namespace SceneGen {

// What stands at the back of the pavement, facing the road.
enum class FrontKind { ShopFront, BrickHouse, PlasterWall, GardenWall, Palisade, Hedge };

// Draws one lot of the street front, distance metres from the centre line, along z0..z0+length.
void DrawStreetFront(StreetPainter& painter, FrontKind kind, double distance, double z0, double length);

} // namespace SceneGen
