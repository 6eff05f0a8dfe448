/*
 * Builds short random texts from fixed words, digits and capital letters, all drawn from the
 * caller's generator, which advances with each draw. SignLine is the widest mix and hands some of
 * its cases on to ShopName and PlateLikeCode.
 */
#include "SignWords.h"

#include <vector>

namespace SceneGen {

namespace {

// The list must not be empty, or size() - 1 wraps round. The result refers into items, so with a
// temporary list it has to be copied within the same statement.
template <typename T> const T& OneOf(std::mt19937& rng, const std::vector<T>& items)
{
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

int Between(std::mt19937& rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

std::string Digits(std::mt19937& rng, int count)
{
    std::string s;
    // Leading zeros are allowed, so a count of 3 can give "007".
    for (int i = 0; i < count; ++i)
        s += static_cast<char>('0' + Between(rng, 0, 9));
    return s;
}

std::string Letters(std::mt19937& rng, int count)
{
    std::string s;
    // A count of 0 gives an empty string, which the bus numbers use for their optional letter.
    for (int i = 0; i < count; ++i)
        s += static_cast<char>('A' + Between(rng, 0, 25));
    return s;
}

} // namespace

std::string ShopName(std::mt19937& rng)
{
    static const std::vector<std::string> names = {
        "BAKERY",   "PHARMACY", "CAFE",    "PIZZA",  "DELI",         "BARBER",   "FLORIST", "OPTICS", "BOOKS",
        "HARDWARE", "TAILOR",   "LAUNDRY", "DENTAL", "GROCERY",      "KEBAB",    "TATTOO",  "BIKES",  "HOTEL",
        "BANK",     "TAXI",     "MARKET",  "SHOES",  "PHONE REPAIR", "KEYS CUT", "BUTCHER", "NAILS",  "GIFTS"};
    return OneOf(rng, names);
}

std::string PlateLikeCode(std::mt19937& rng)
{
    switch (Between(rng, 0, 5)) {
    case 0:
        return Letters(rng, Between(rng, 1, 3)) + " " + Digits(rng, Between(rng, 2, 4));
    case 1:
        return Digits(rng, 3) + " " + Letters(rng, 2) + Digits(rng, 1);
    case 2:
        return Letters(rng, 2) + Digits(rng, 2) + " " + Letters(rng, 3);
    case 3:
        return "NO " + Digits(rng, Between(rng, 2, 3));
    case 4:
        return Digits(rng, 1) + Letters(rng, 3) + Digits(rng, 3);
    default:
        return Letters(rng, 1) + "-" + Digits(rng, 4);
    }
}

std::string SignLine(std::mt19937& rng)
{
    // The values 8 and 9 both reach the default, so a fifth of the lines are plate-like codes.
    switch (Between(rng, 0, 9)) {
    case 0:
        return "TEL " + Digits(rng, 3) + " " + Digits(rng, 4);
    case 1:
        return Digits(rng, 1) + "." + Digits(rng, 2);
    case 2:
        return OneOf(rng, std::vector<std::string>{"OPEN", "SALE", "NEW", "TODAY", "CLOSED", "PUSH", "WELCOME"});
    case 3:
        // The list is built in full before the choice, so two digits are drawn even when another
        // entry wins.
        return OneOf(rng,
                     std::vector<std::string>{"24H", "-50%", "2 FOR 1", "OPEN 7 DAYS", "SINCE 19" + Digits(rng, 2)});
    case 4:
        return "ZONE " + Letters(rng, 1) + Digits(rng, 1);
    case 5:
        // The ranges do not meet, so the first hour is below the second, as in "MON-FRI 8-18".
        return "MON-FRI " + std::to_string(Between(rng, 7, 10)) + "-" + std::to_string(Between(rng, 17, 20));
    case 6:
        return "BUS " + Digits(rng, Between(rng, 1, 3)) + Letters(rng, Between(rng, 0, 1));
    case 7:
        return ShopName(rng);
    default:
        return PlateLikeCode(rng);
    }
}

} // namespace SceneGen
