#pragma once

#include <cstdint>

namespace LprVimora {

// The answers of the detector's host operations.
enum class ResultCode : int32_t {
    Accepted = 0,
    Failed = 4,
    NotHandled = 5,  // a name or type the detector does not take
    NotAccepted = 6, // a value the detector refuses
    Invalid = 10,    // a null argument or an unusable frame
    BufferTooSmall = 11,
};

constexpr int32_t HostCode(ResultCode code) noexcept
{
    return static_cast<int32_t>(code);
}

} // namespace LprVimora
