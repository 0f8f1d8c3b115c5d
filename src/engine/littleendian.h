#pragma once

#include <cstddef>
#include <type_traits>

namespace kalvor {

// Integers as the event file and the journal store them: little-endian, whatever the machine.
template <typename T> void putLE(unsigned char* out, T value) noexcept {
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(U); ++i)
        out[i] = static_cast<unsigned char>(u >> (8 * i));
}

template <typename U> U getLE(const unsigned char* in) noexcept {
    U u = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        u = static_cast<U>(u | static_cast<U>(static_cast<U>(in[i]) << (8 * i)));
    return u;
}

} // namespace kalvor
