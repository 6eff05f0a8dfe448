#pragma once

#include <array>
#include <string_view>

namespace VimoraNumbers::Internal {

// The symbols a plate can carry: digits then Latin capitals.
constexpr std::string_view plateSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int symbolCount = 36;

// How likely a character of a reading is each symbol, 0..1.
using SymbolScores = std::array<float, symbolCount>;

} // namespace VimoraNumbers::Internal
