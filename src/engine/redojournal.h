#pragma once

#include "eventrec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kalvor {

// The redo journal of one record write: the record number, the record's bytes and a checksum of
// both. It is written and flushed before the record is written in place, so that a power cut in
// the middle of that write can be repaired: a complete journal is applied again, a torn one (its
// checksum does not match) means the record was never touched.
struct RedoJournal {
    static constexpr std::array<unsigned char, 4> kMagic{'K', 'J', 'N', '1'};
    static constexpr std::size_t kSize = kMagic.size() + 4 + eventrec::kSize + 8;
    using Bytes = std::array<unsigned char, kSize>;

    std::uint32_t record = 0;
    eventrec::Bytes bytes{};

    Bytes encode() const noexcept;
    // The journal in `data`, or nothing when it is torn or not a journal.
    static std::optional<RedoJournal> decode(std::span<const unsigned char> data) noexcept;
};

// 64-bit FNV-1a: enough to tell a torn journal from a complete one.
std::uint64_t fnv1a64(std::span<const unsigned char> data, std::uint64_t hash = 0xcbf29ce484222325ULL) noexcept;

} // namespace kalvor
