#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "Networks/NetworkModels.h"
#include "Plates/PlateSymbols.h"

namespace VimoraNumbers::Internal {

// One character of a reading: how likely each symbol is over the steps it was seen in.
struct DecodedCharacter {
    SymbolScores scores{};
    int symbol = 0; // the likeliest, index into plateSymbols
    int firstStep = 0;
    int lastStep = 0;
};

// Best-path decoding of a recogniser's per-step class probabilities (steps x classes):
// the likeliest class at each step, repeats merged, blanks dropped. A character's scores
// are the highest each symbol reached over its steps.
std::vector<DecodedCharacter> DecodeBestPath(const cv::Mat& probabilities, const ReaderSettings& settings);

} // namespace VimoraNumbers::Internal
