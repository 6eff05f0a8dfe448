/*
 * Fixes the numeric codes for devices, plates, vehicles, frames and networks. The enums have
 * int32_t as underlying type, so their size does not depend on the compiler's choice. Similar
 * entries have different numbers from one enum to the next, so convert by mapping and not by a
 * cast.
 */
#pragma once

#include <cstdint>

namespace VimoraCommon {

struct DeviceInfo {
    enum Type : int32_t { Unknown = 0, NvidiaGPU = 1, IntelGPU = 2, CPU = 3 };
};

} // namespace VimoraCommon

namespace VimoraNumbers {

// Positions follow the SDK's country list; 65 is any other country, 66 "not a plate".
enum class PlateCountry : int32_t {
    // Only this first value is written out and the rest count up from it, so inserting or moving
    // an entry renumbers all that follow.
    UAE = 0,
    Armenia,
    Argentina,
    Austria,
    Azerbaijan,
    Belgium,
    Bulgaria,
    Brunei,
    Brazil,
    Belarus,
    Belize,
    IvoryCoast,
    Chile,
    China,
    Colombia,
    Cyprus,
    Czechia,
    Germany,
    Denmark,
    Estonia,
    Egypt,
    Spain,
    Finland,
    France,
    Georgia,
    Greece,
    Croatia,
    Hungary,
    Indonesia,
    Ireland,
    Italy,
    Kyrgyzstan,
    Kazakhstan,
    SriLanka,
    Lithuania,
    Luxembourg,
    Latvia,
    Moldova,
    Myanmar,
    Malta,
    Mexico,
    Malaysia,
    Netherlands,
    NewZealand,
    Panama,
    Peru,
    Poland,
    Portugal,
    Paraguay,
    Romania,
    Serbia,
    Russia,
    Sweden,
    Slovenia,
    Slovakia,
    Tajikistan,
    Turkmenistan,
    Tunisia,
    Turkey,
    Ukraine,
    USA,
    Uruguay,
    Uzbekistan,
    Venezuela,
    Vietnam,
    Other,
    NotNumber
};
// One more than the last value, NotNumber: 66 + 1 = 67. Nothing ties it to the enum, so both must
// change together.
constexpr int32_t PlateCountryCount = 67;

enum class RussianNumberType : int32_t {
    Unknown = 0,
    Private = 1,
    PrivateSquare = 2,
    Taxi = 3,
    Trailer = 4,
    WorkVehicle = 5,
    Motorcycle = 6,
    Snowmobile = 7,
    Moped = 8,
    Military = 9,
    MilitaryTrailer = 10,
    MilitaryWorkVehicle = 11,
    MilitaryMotorcycle = 12,
    DiplomaticHead = 13,
    Diplomatic = 14,
    DiplomaticMotorcycle = 15,
    Transit = 16,
    TransitMotorcycle = 17,
    TransitMilitary = 18,
    TransitWorkVehicle = 19,
    TransitExport = 20,
    Police = 21,
    PoliceTrailer = 22,
    PoliceMotorcycle = 23,
    Historical = 24,
    HistoricalSquare = 25,
    HistoricalMotorcycle = 26,
    Sports = 27,
    SportsSquare = 28,
    SportsMotorcycle = 29
};

enum class VehicleType : int32_t {
    Unknown = 0,
    Car = 1,
    Truck = 2,
    Bus = 3,
    LightCommercial = 4,
    Motorcycle = 5,
    Trolleybus = 6,
    Tram = 7,
    Van = 8,
    SUV = 9,
    Sedan = 10,
    Other = 11
};

// Unknown is 3 here, so a zero-initialised value reads as Off and not as unknown.
enum class HeadlightStatusV2 : int32_t { Off = 0, On = 1, HighBeam = 2, Unknown = 3 };

enum class VehicleDirection : int32_t { Unknown = 0, Incoming = 1, Outgoing = 2 };

enum class FrameDevice : int32_t { Host = 0, GPU = 1 };

enum class FrameColor : int32_t { Native = 0, BGR = 1 };

enum class NNPreferredBackend : int32_t { GPU = 0, CPU = 1 };

// GPU is 3 here, but 1 in FrameDevice and 0 in NNPreferredBackend.
enum class RecognizerType : int32_t { CPU = 2, GPU = 3 };

enum class BrandModelNeuralType : int32_t {
    ForSngLight = 0,
    ForSngMedium = 1,
    ExcludeSngLight = 2,
    ExcludeSngMedium = 3
};

} // namespace VimoraNumbers
