/*
 * Chooses a plate's width and height in metres from its country, number type and count of rows.
 * Russian plates go through their own lookup, because there the type can decide the size; for
 * other countries the type is ignored. Where no single size fits, the answer is none, and a caller
 * has to manage without one. The separate list of one-row sizes serves callers that want to try
 * several shapes against a plate.
 */
#include "PlateDimensions.h"

namespace VimoraNumbers::Internal {

namespace {

constexpr PlateDimensions europeanRow{0.520, 0.110};
constexpr PlateDimensions russianRow{0.520, 0.112};
constexpr PlateDimensions russianSquare{0.290, 0.170};
constexpr PlateDimensions russianMotorcycle{0.245, 0.160};
constexpr PlateDimensions northAmerican{0.305, 0.152};
constexpr PlateDimensions mercosur{0.400, 0.130};

std::optional<PlateDimensions> Russian(RussianNumberType type, bool doubleLine)
{
    using T = RussianNumberType;
    switch (type) {
    // Square by type: doubleLine is not consulted for these, nor for the motorcycle types below.
    case T::PrivateSquare:
    case T::HistoricalSquare:
    case T::SportsSquare:
        return russianSquare;
    case T::Motorcycle:
    case T::MilitaryMotorcycle:
    case T::DiplomaticMotorcycle:
    case T::TransitMotorcycle:
    case T::PoliceMotorcycle:
    case T::HistoricalMotorcycle:
    case T::SportsMotorcycle:
        return russianMotorcycle;
    // An unknown type is sized like an ordinary plate, by its rows alone: 0.520 by 0.112 for one
    // row, 0.290 by 0.170 for two.
    case T::Unknown:
    case T::Private:
    case T::Taxi:
    case T::Military:
    case T::DiplomaticHead:
    case T::Diplomatic:
    case T::Transit:
    case T::TransitMilitary:
    case T::TransitExport:
    case T::Police:
    case T::Historical:
    case T::Sports:
        if (doubleLine)
            return russianSquare;
        return russianRow;
    default: // trailers, work vehicles, mopeds and snowmobiles come in several sizes
        return std::nullopt;
    }
}

} // namespace

std::optional<PlateDimensions> PhysicalPlateSize(PlateCountry country, RussianNumberType type, bool doubleLine)
{
    using C = PlateCountry;
    switch (country) {
    case C::Russia:
        return Russian(type, doubleLine);
    case C::Belarus:
    case C::Kazakhstan:
    case C::Ukraine:
        if (doubleLine)
            return std::nullopt;
        return russianRow;
    case C::USA:
        // One size for cars in every state, whatever its rows.
        return northAmerican;
    case C::Brazil:
    case C::Argentina:
    case C::Paraguay:
    case C::Uruguay:
        // Two-row Mercosur plates are motorcycles' and smaller.
        if (doubleLine)
            return std::nullopt;
        return mercosur;
    case C::Austria:
    case C::Belgium:
    case C::Bulgaria:
    case C::Croatia:
    case C::Cyprus:
    case C::Czechia:
    case C::Denmark:
    case C::Estonia:
    case C::Finland:
    case C::France:
    case C::Germany:
    case C::Greece:
    case C::Hungary:
    case C::Ireland:
    case C::Italy:
    case C::Latvia:
    case C::Lithuania:
    case C::Luxembourg:
    case C::Malta:
    case C::Netherlands:
    case C::Poland:
    case C::Portugal:
    case C::Romania:
    case C::Slovakia:
    case C::Slovenia:
    case C::Spain:
    case C::Sweden:
        // Two-row European plates differ from country to country.
        if (doubleLine)
            return std::nullopt;
        return europeanRow;
    default:
        return std::nullopt;
    }
}

const std::vector<PlateDimensions>& OneRowPlateSizes()
{
    // The Russian row is left out because its shape, 0.520 / 0.112 = 4.64, is almost the European
    // 4.73, so an outline could hardly tell them apart; the others are near 3.08 and 2.01. Built
    // on the first call and kept, so the returned reference stays valid.
    static const std::vector<PlateDimensions> sizes = {europeanRow, mercosur, northAmerican};
    return sizes;
}

} // namespace VimoraNumbers::Internal
