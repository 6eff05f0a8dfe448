#pragma once

#include <random>
#include <string>

namespace SceneGen {

// Words for shop fronts, posters and street signs. Many mix letters and digits the way plates do: they are what a plate
// finder must learn to pass over.
std::string ShopName(std::mt19937& rng);
std::string SignLine(std::mt19937& rng);
std::string PlateLikeCode(std::mt19937& rng);

} // namespace SceneGen
