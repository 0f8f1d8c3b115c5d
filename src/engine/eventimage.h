#pragma once

#include "eventfile.h"
#include "eventrec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <span>
#include <unordered_map>
#include <vector>

namespace kalvor {

// The event file held in memory while the scheduler works through due events, so that a chain of
// firings changes records in memory and stores them together. Records are addressed by their slot,
// their index in the file as it was read; record numbers follow the removals made since.
class EventImage {
public:
    // fileVersion: the event file's change count when the contents were read.
    EventImage(FileContents contents, std::uint64_t fileVersion);

    std::uint64_t fileVersion() const noexcept { return fileVersion_; }

    // The slot of the record with the earliest valid time, the lowest record number on a tie;
    // nothing when no record has a valid time.
    std::optional<std::size_t> earliest();
    // The current record number of a slot that is not removed.
    int recordNumber(std::size_t slot) const noexcept;
    eventrec record(std::size_t slot) const noexcept { return eventrec::decode(current_.records[slot]); }
    double when(std::size_t slot) const noexcept;
    // Whether the record's bytes reach `end`: a short last record may lack its last fields.
    bool hasBytesUpTo(std::size_t slot, std::size_t end) const noexcept;

    void replace(std::size_t slot, const eventrec& record);
    void remove(std::size_t slot);

    std::size_t liveCount() const noexcept { return current_.records.size() - removedCount_; }
    bool changed() const noexcept { return !changedSlots_.empty(); }
    bool hasRemovals() const noexcept { return removedCount_ > 0; }
    // A checksum of a record's bytes as they were read, to find the record again in a file that
    // was changed meanwhile.
    std::uint64_t originalChecksum(std::size_t slot) const noexcept;
    static std::uint64_t checksum(const eventrec::Bytes& bytes) noexcept;
    // The file as it is now, whole or as the runs of bytes to write one after the other.
    FileContents contents() const;
    std::vector<std::span<const unsigned char>> pieces() const;
    // Slots replaced (and not removed since) and slots removed, in slot order.
    std::vector<std::size_t> replacedSlots() const { return changedSlotsWhere(false); }
    std::vector<std::size_t> removedSlots() const { return changedSlotsWhere(true); }

private:
    struct Candidate {
        double key; // linear days, ordered like the times
        std::size_t slot;
        std::uint32_t version;
        bool operator>(const Candidate& o) const noexcept { return key != o.key ? key > o.key : slot > o.slot; }
    };
    void push(std::size_t slot);
    std::vector<std::size_t> changedSlotsWhere(bool removed) const;
    void markChanged(std::size_t slot);

    std::uint64_t fileVersion_;
    // The records now; removed ones stay in their slots, marked in removed_. The first change of a
    // record keeps the checksum of its bytes as read: the changed slots are its keys.
    FileContents current_;
    std::unordered_map<std::size_t, std::uint64_t> originals_;
    std::vector<bool> removed_;
    std::vector<std::uint32_t> version_;
    std::vector<std::size_t> changedSlots_;
    std::size_t removedCount_ = 0;
    // Removed slots counted in a Fenwick tree, so that a record number costs log n.
    std::vector<int> removedTree_;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue_;
};

} // namespace kalvor
