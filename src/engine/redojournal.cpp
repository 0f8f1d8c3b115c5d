/*
 * Packs one record write as magic, record number, record bytes and checksum, and unpacks it again,
 * refusing any data of the wrong size, with the wrong magic or with a checksum that does not
 * match.
 */
#include "redojournal.h"

#include "littleendian.h"

#include <algorithm>

namespace kalvor {

namespace {

constexpr std::size_t kRecordOffset = RedoJournal::kMagic.size();
constexpr std::size_t kBytesOffset = kRecordOffset + 4;
// Layout: 4 bytes of magic, a 4-byte record number, the record's bytes, then an 8-byte checksum,
// all integers little-endian.
constexpr std::size_t kChecksumOffset = kBytesOffset + eventrec::kSize;

} // namespace

// Each byte is XORed in and then multiplied by the 64-bit FNV prime; the hash parameter allows a
// running hash to continue.
std::uint64_t fnv1a64(std::span<const unsigned char> data, std::uint64_t hash) noexcept {
    for (const unsigned char c : data) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

RedoJournal::Bytes RedoJournal::encode() const noexcept {
    Bytes out{};
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    putLE(out.data() + kRecordOffset, record);
    std::copy(bytes.begin(), bytes.end(), out.begin() + kBytesOffset);
    // The checksum covers every byte in front of it, the magic and record number included.
    putLE(out.data() + kChecksumOffset, fnv1a64(std::span(out).first(kChecksumOffset)));
    return out;
}

std::optional<RedoJournal> RedoJournal::decode(std::span<const unsigned char> data) noexcept {
    if (data.size() != kSize || !std::equal(kMagic.begin(), kMagic.end(), data.begin()))
        return std::nullopt;
    // A journal torn mid-write fails this comparison and reads as none at all.
    if (getLE<std::uint64_t>(data.data() + kChecksumOffset) != fnv1a64(data.first(kChecksumOffset)))
        return std::nullopt;
    RedoJournal j;
    j.record = getLE<std::uint32_t>(data.data() + kRecordOffset);
    std::copy_n(data.begin() + kBytesOffset, eventrec::kSize, j.bytes.begin());
    return j;
}

} // namespace kalvor
