#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Fuzz {

// A finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// Reads typed values off the fuzzer's bytes; an exhausted input answers zeros.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool Empty() const { return offset >= size; }

    template <class T> T Take()
    {
        T value{};
        const size_t n = sizeof(T) <= size - offset ? sizeof(T) : size - offset;
        if (n > 0)
            std::memcpy(&value, data + offset, n);
        offset += n;
        return value;
    }
    bool Bool() { return (Take<uint8_t>() & 1) != 0; }
    // A value in [0, count).
    uint32_t Pick(uint32_t count) { return count == 0 ? 0 : Take<uint32_t>() % count; }
    // Bytes up to a length read first (at most maxLength).
    std::string Text(size_t maxLength)
    {
        size_t length = Take<uint16_t>() % (maxLength + 1);
        if (length > size - offset)
            length = size - offset;
        std::string text(reinterpret_cast<const char*>(data + offset), length);
        offset += length;
        return text;
    }
    // Whatever the input still holds.
    std::string Rest()
    {
        std::string text(reinterpret_cast<const char*>(data + offset), size - offset);
        offset = size;
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

} // namespace Fuzz
