/*
 * Defines the fixed-size byte layout of an UndoJournal and decides whether it can undo a record.
 * encode() writes the magic, the record number, the file's device and inode, the old file size,
 * and the old and new record bytes in little-endian order, then appends a 64-bit FNV-1a checksum
 * over everything before it. decode() rejects a buffer with the wrong length, the wrong magic or a
 * failing checksum. fits() checks whether the file as it is now could be what a cut-short write of
 * this journal left behind.
 */
#include "undojournal.h"

#include "littleendian.h"

#include <algorithm>

namespace kalvor {

namespace {

// The fields follow the 4-byte magic back to back: record at 4, device at 8, inode at 16, old size
// at 24, old bytes at 32, new bytes right after them, then the checksum. The static_assert ties
// this layout to kSize.
constexpr std::size_t kRecordOffset = UndoJournal::kMagic.size();
constexpr std::size_t kDeviceOffset = kRecordOffset + 4;
constexpr std::size_t kInodeOffset = kDeviceOffset + 8;
constexpr std::size_t kSizeOffset = kInodeOffset + 8;
constexpr std::size_t kOldOffset = kSizeOffset + 8;
constexpr std::size_t kNewOffset = kOldOffset + eventrec::kSize;
constexpr std::size_t kChecksumOffset = kNewOffset + eventrec::kSize;
static_assert(kChecksumOffset + 8 == UndoJournal::kSize);

} // namespace

std::uint64_t fnv1a64(std::span<const unsigned char> data, std::uint64_t hash) noexcept {
    for (const unsigned char c : data) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool UndoJournal::fits(const FileIdentity& identity, std::uint64_t size,
                       std::span<const unsigned char> recordNow) const noexcept {
    const std::uint64_t begin = offset();
    const std::uint64_t end = begin + eventrec::kSize;
    // Record numbers start at 1, as offset() assumes. An interrupted write can only overwrite or
    // extend the file. The file may therefore be no shorter than before, and no longer than the
    // old size or the record's end, whichever is larger. With oldFileSize 0 and record 1, sizes
    // from 0 to eventrec::kSize fit.
    if (record == 0 || identity != file || size < oldFileSize || size > std::max(oldFileSize, end))
        return false;
    // Every byte is the old one or the new one: a write stopped part-way leaves nothing else.
    for (std::size_t i = 0; i < recordNow.size(); ++i) {
        // Bytes past the old end of the file count as zero, matching the zeros that oldBytes holds
        // there.
        const unsigned char old = begin + i < oldFileSize ? oldBytes[i] : 0;
        if (recordNow[i] != old && recordNow[i] != newBytes[i])
            return false;
    }
    return true;
}

UndoJournal::Bytes UndoJournal::encode() const noexcept {
    Bytes out{};
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    putLE(out.data() + kRecordOffset, record);
    putLE(out.data() + kDeviceOffset, file.device);
    putLE(out.data() + kInodeOffset, file.inode);
    putLE(out.data() + kSizeOffset, oldFileSize);
    std::copy(oldBytes.begin(), oldBytes.end(), out.begin() + kOldOffset);
    std::copy(newBytes.begin(), newBytes.end(), out.begin() + kNewOffset);
    putLE(out.data() + kChecksumOffset, fnv1a64(std::span(out).first(kChecksumOffset)));
    return out;
}

std::optional<UndoJournal> UndoJournal::decode(std::span<const unsigned char> data) noexcept {
    if (data.size() != kSize || !std::equal(kMagic.begin(), kMagic.end(), data.begin()))
        return std::nullopt;
    // A journal torn by a crash fails this check and is treated as no journal at all.
    if (getLE<std::uint64_t>(data.data() + kChecksumOffset) != fnv1a64(data.first(kChecksumOffset)))
        return std::nullopt;
    UndoJournal j;
    j.record = getLE<std::uint32_t>(data.data() + kRecordOffset);
    j.file.device = getLE<std::uint64_t>(data.data() + kDeviceOffset);
    j.file.inode = getLE<std::uint64_t>(data.data() + kInodeOffset);
    j.oldFileSize = getLE<std::uint64_t>(data.data() + kSizeOffset);
    std::copy_n(data.begin() + kOldOffset, eventrec::kSize, j.oldBytes.begin());
    std::copy_n(data.begin() + kNewOffset, eventrec::kSize, j.newBytes.begin());
    return j;
}

} // namespace kalvor
