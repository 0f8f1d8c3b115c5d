#pragma once

#include "eventrec.h"
#include "osfile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kalvor {

// The journal of one record write: the file and the record it is for, the file's length and the
// record's bytes before the write, and the record's new bytes. It is flushed to the disk before the
// record is written in place; a write cut short (by a crash, a power cut or a failing disk) is
// undone from it, so that a record is always whole old or whole new. It is undone only where the
// file is still the one it was written for and its bytes are what a cut-short write leaves.
struct UndoJournal {
    static constexpr std::array<unsigned char, 4> kMagic{'K', 'J', 'N', '2'};
    static constexpr std::size_t kSize = kMagic.size() + 4 + 8 + 8 + 8 + 2 * eventrec::kSize + 8;
    using Bytes = std::array<unsigned char, kSize>;

    std::uint32_t record = 0;
    FileIdentity file;
    std::uint64_t oldFileSize = 0;
    eventrec::Bytes oldBytes{}; // the record as it was; zeros where the file had no bytes
    eventrec::Bytes newBytes{};

    std::uint64_t offset() const noexcept { return std::uint64_t{record - 1} * eventrec::kSize; }
    // Whether a write of this journal, stopped at any point, leaves a file of this identity and
    // size whose bytes at the record are `recordNow` (as many as the file has there).
    bool fits(const FileIdentity& identity, std::uint64_t size,
              std::span<const unsigned char> recordNow) const noexcept;

    Bytes encode() const noexcept;
    // The journal in `data`, or nothing when it is torn or not a journal of this kind.
    static std::optional<UndoJournal> decode(std::span<const unsigned char> data) noexcept;
};

// 64-bit FNV-1a: enough to tell a torn journal from a complete one, and one record from another.
std::uint64_t fnv1a64(std::span<const unsigned char> data, std::uint64_t hash = 0xcbf29ce484222325ULL) noexcept;

} // namespace kalvor
