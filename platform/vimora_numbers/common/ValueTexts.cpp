/*
 * Turns enum values for UAE emirates, UAE plate colours and Belize regions into fixed texts. Each
 * function indexes its own constant table by the enum's number, so the order of a table's entries
 * must follow the enum's values.
 */
#include <array>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers {

namespace {

template <std::size_t N, class E> std::string TextOf(const std::array<const char*, N>& texts, E value)
{
    // A negative value would wrap to a huge index, so one comparison covers both ends: with eight
    // texts, 7 gives the last and 8 falls back to the first.
    const auto index = static_cast<std::size_t>(value);
    return index < N ? texts[index] : texts[0];
}

} // namespace

namespace UAENumberType {

std::string emirateToString(Emirate emirate)
{
    static constexpr std::array<const char*, 8> texts = {"",      "AbuDhabi",    "Dubai",        "Sharjah",
                                                         "Ajman", "UmmAlQuwain", "RasAlKhaimah", "Fujairah"};
    return TextOf(texts, emirate);
}

std::string plateColorToString(PlateColor color)
{
    static constexpr std::array<const char*, 8> texts = {"",     "White",  "Red",   "Green",
                                                         "Blue", "Yellow", "Black", "Orange"};
    return TextOf(texts, color);
}

} // namespace UAENumberType

namespace BelizeNumberType {

std::string regionToString(Region region)
{
    static constexpr std::array<const char*, 7> texts = {"",           "Belize",     "Cayo",  "Corozal",
                                                         "OrangeWalk", "StannCreek", "Toledo"};
    return TextOf(texts, region);
}

} // namespace BelizeNumberType

} // namespace VimoraNumbers
