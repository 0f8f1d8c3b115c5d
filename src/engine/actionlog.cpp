/*
 * Keeps up to 64 marks in a file of fixed 128-byte slots. Each slot begins with the four magic
 * bytes and ends with a checksum from fnv1a64 over everything before it, so a zeroed or
 * half-written slot reads as empty. open() must run first: it reads every valid slot, records
 * which slots are used and the next sequence number, and pads the file to full size, setting
 * ready_ only when that works. write() then fills the lowest free slot and syncs it, and clear()
 * zeroes a slot without syncing.
 */
#include "actionlog.h"

#include "fileerror.h"
#include "littleendian.h"
#include "osfile.h"
#include "undojournal.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kalvor {

namespace {

constexpr std::array<unsigned char, 4> kMagic{'K', 'R', 'N', '1'};
constexpr std::size_t kSequenceOffset = 4;
constexpr std::size_t kChecksumOffset = 12;
constexpr std::size_t kSameCountOffset = 20;
constexpr std::size_t kOrdinalOffset = 22;
constexpr std::size_t kWhenOffset = 24;
constexpr std::size_t kActionOffset = 32;
constexpr std::size_t kDescOffset = 34;
// The slot's last 8 bytes, from offset 120, hold its checksum; the static_assert keeps the
// description, which starts at 34, clear of them.
constexpr std::size_t kSlotChecksumOffset = ActionLog::kSlotSize - 8;
static_assert(kDescOffset + eventrec::kDescSize <= kSlotChecksumOffset);
// 64 slots of 128 bytes give 8192 bytes, all allocated by open().
constexpr std::uint64_t kFileSize = ActionLog::kSlots * ActionLog::kSlotSize;

using Slot = std::array<unsigned char, ActionLog::kSlotSize>;

Slot encode(const ActionLog::Mark& mark) {
    Slot out{};
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    putLE(out.data() + kSequenceOffset, mark.sequence);
    putLE(out.data() + kChecksumOffset, mark.checksum);
    putLE(out.data() + kSameCountOffset, mark.sameCount);
    putLE(out.data() + kOrdinalOffset, mark.ordinal);
    std::uint64_t when = 0;
    // The double's bits are copied into a 64-bit integer so they can be stored little-endian and
    // read back unchanged.
    std::memcpy(&when, &mark.when, sizeof when);
    putLE(out.data() + kWhenOffset, when);
    putLE(out.data() + kActionOffset, mark.action);
    std::memcpy(out.data() + kDescOffset, mark.desc.data(), mark.desc.size());
    // The checksum covers bytes 0..119, magic and description included, so any byte changed or
    // left unwritten makes decode() refuse the slot.
    putLE(out.data() + kSlotChecksumOffset, fnv1a64(std::span(out).first(kSlotChecksumOffset)));
    return out;
}

// A slot that holds a whole mark; an empty or torn one holds none.
std::optional<ActionLog::Mark> decode(std::span<const unsigned char> in) {
    // A slot cleared to zeros fails the magic test, and a torn write fails the checksum.
    if (!std::equal(kMagic.begin(), kMagic.end(), in.begin()) ||
        getLE<std::uint64_t>(in.data() + kSlotChecksumOffset) != fnv1a64(in.first(kSlotChecksumOffset)))
        return std::nullopt;
    ActionLog::Mark mark;
    mark.sequence = getLE<std::uint64_t>(in.data() + kSequenceOffset);
    mark.checksum = getLE<std::uint64_t>(in.data() + kChecksumOffset);
    mark.sameCount = getLE<std::uint16_t>(in.data() + kSameCountOffset);
    mark.ordinal = getLE<std::uint16_t>(in.data() + kOrdinalOffset);
    const auto when = getLE<std::uint64_t>(in.data() + kWhenOffset);
    std::memcpy(&mark.when, &when, sizeof when);
    mark.action = static_cast<std::int16_t>(getLE<std::uint16_t>(in.data() + kActionOffset));
    std::memcpy(mark.desc.data(), in.data() + kDescOffset, mark.desc.size());
    return mark;
}

} // namespace

ActionLog::ActionLog(const std::filesystem::path& folder) : path_(folder / kFileName) {}

std::vector<ActionLog::Mark> ActionLog::open() {
    std::vector<Mark> marks;
    // Reset so that a second open() recounts the slots from the file alone; nextSequence_ only
    // grows, so one object does not hand out a sequence twice.
    used_.fill(false);
    // Zero-filled and then read over: a missing or short file leaves zeros, which decode as empty
    // slots.
    std::vector<unsigned char> bytes(kFileSize, 0);
    if (const std::optional<OsFile> existing = OsFile::openForReading(path_))
        existing->readAt(0, bytes);
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (auto mark = decode(std::span(bytes).subspan(slot * kSlotSize, kSlotSize))) {
            mark->slot = slot;
            marks.push_back(*mark);
            used_[slot] = true;
            nextSequence_ = std::max(nextSequence_, mark->sequence + 1);
        }
    // Slot order says nothing of age, but the sequence does.
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.sequence < b.sequence; });
    // Cleared before trying, so a failed preparation leaves write() refusing.
    ready_ = false;
    try {
        if (std::optional<OsFile> file = OsFile::createIfAllowed(path_)) {
            if (file->size() < kFileSize) {
                // Only the missing tail is written, so marks already read stay in place; the file
                // and its folder are synced so that the full length is on disk.
                const std::vector<unsigned char> zeros(static_cast<std::size_t>(kFileSize - file->size()), 0);
                file->writeAt(file->size(), zeros);
                file->sync();
                syncFolderOf(path_);
            }
            file->close();
            ready_ = true;
        }
    } catch (const FileError&) {
        // No room for marks: write() says so when one is needed.
    }
    return marks;
}

std::size_t ActionLog::write(Mark mark) {
    if (!ready_)
        throw FileError("Cannot prepare " + path_.string() + " to note the actions under way.");
    // The lowest free slot; when all 64 hold pending marks, write() throws.
    const auto free = std::find(used_.begin(), used_.end(), false);
    if (free == used_.end())
        throw FileError("Too many actions wait to be stored in the event file: " + path_.string() + " is full.");
    const auto slot = static_cast<std::size_t>(free - used_.begin());
    // The sequence is taken before the write, so a failed write uses up a number but leaves the
    // slot free, since used_ is set only after the sync.
    mark.sequence = nextSequence_++;
    OsFile file = OsFile::openOrCreate(path_);
    file.writeAt(slot * kSlotSize, encode(mark));
    file.sync();
    file.close();
    used_[slot] = true;
    return slot;
}

void ActionLog::clear(std::size_t slot) noexcept {
    if (slot >= kSlots || !used_[slot])
        return;
    // Freed in memory first, so the slot is reused even when zeroing it on disk fails.
    used_[slot] = false;
    try {
        OsFile file = OsFile::openOrCreate(path_);
        file.writeAt(slot * kSlotSize, Slot{});
    } catch (const FileError&) {
        // A mark left behind no longer fits its event once the event's move is stored.
    }
}

} // namespace kalvor
