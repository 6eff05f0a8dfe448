/*
 * Turns a recogniser's step-by-step class probabilities into characters in one pass, carrying only
 * the previous step's winning class from row to row; further steps of the same character extend
 * its span and raise its scores.
 */
#include "Plates/CtcDecoding.h"

namespace VimoraNumbers::Internal {

std::vector<DecodedCharacter> DecodeBestPath(const cv::Mat& probabilities, const ReaderSettings& settings)
{
    std::vector<DecodedCharacter> characters;
    const int classes = std::min(probabilities.cols, static_cast<int>(settings.classSymbols.size()));
    int previous = -1;
    for (int step = 0; step < probabilities.rows; ++step) {
        const float* p = probabilities.ptr<float>(step);
        int best = 0;
        for (int c = 1; c < classes; ++c)
            if (p[c] > p[best])
                best = c;
        const int symbol = classes > 0 ? settings.classSymbols[best] : -1;
        if (symbol >= 0 && best != previous) {
            DecodedCharacter character;
            character.symbol = symbol;
            character.firstStep = step;
            characters.push_back(character);
        }
        if (symbol >= 0) {
            auto& character = characters.back();
            character.lastStep = step;
            for (int c = 0; c < classes; ++c)
                if (const int s = settings.classSymbols[c]; s >= 0)
                    character.scores[s] = std::max(character.scores[s], p[c]);
        }
        // Blanks are remembered too, so a symbol repeated after one starts a new character:
        // winners A, A, blank, A give two, over steps 0-1 and 3.
        previous = best;
    }
    return characters;
}

} // namespace VimoraNumbers::Internal
