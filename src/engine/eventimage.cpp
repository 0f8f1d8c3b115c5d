/*
 * Holds the event file in memory while due events are handled: every record stays in its original
 * slot, a removal only marks the slot, and each change bumps the slot's version. A min-heap of
 * (key, slot, version) candidates answers earliest(), discarding entries whose slot was removed or
 * changed after they were pushed. A Fenwick tree over removed slots turns a slot into its current
 * record number. contents() and pieces() rebuild the file without removed slots, and the checksums
 * kept at a slot's first change let callers find those records again.
 */
#include "eventimage.h"

#include "recurrence.h"
#include "redojournal.h"

#include <algorithm>

namespace kalvor {

// pieces() hands out one span across several adjacent records, which holds only when the vector's
// elements carry no padding.
static_assert(sizeof(eventrec::Bytes) == eventrec::kSize, "records must lie back to back in memory");

EventImage::EventImage(FileContents contents, std::uint64_t fileVersion)
    : fileVersion_(fileVersion), current_(std::move(contents)), removed_(current_.records.size(), false),
      version_(current_.records.size(), 0), removedTree_(current_.records.size() + 1, 0) {
    // Every slot starts at version 0, so the first candidates carry 0; a slot whose time has no
    // due-order key gets no entry and is never returned by earliest() unless replaced.
    std::vector<Candidate> all;
    all.reserve(current_.records.size());
    for (std::size_t slot = 0; slot < current_.records.size(); ++slot)
        if (const auto key = dueOrderKey(when(slot)))
            all.push_back({*key, slot, 0});
    // Heapifying the collected vector at once takes linear time; with std::greater and
    // Candidate::operator> the top is the smallest key, then the smallest slot.
    queue_ = decltype(queue_)(std::greater<>(), std::move(all));
}

double EventImage::when(std::size_t slot) const noexcept {
    return readWhen(current_.records[slot]);
}

bool EventImage::hasBytesUpTo(std::size_t slot, std::size_t end) const noexcept {
    return !current_.lacksBytes(slot, end);
}

std::optional<std::size_t> EventImage::earliest() {
    // Entries of slots changed or removed since they were queued are dropped on the way.
    while (!queue_.empty()) {
        // The top is returned without popping, so repeated calls give the same slot until it is
        // changed or removed.
        const Candidate& top = queue_.top();
        if (!removed_[top.slot] && version_[top.slot] == top.version)
            return top.slot;
        // A stale entry: its slot was removed, or replaced after this entry was pushed, since
        // replace() pushes a fresh entry with the new version.
        queue_.pop();
    }
    return std::nullopt;
}

int EventImage::recordNumber(std::size_t slot) const noexcept {
    int removedBefore = 0;
    // i & (~i + 1) is the lowest set bit of i, so this sums tree cells 1 to slot; remove() counts
    // slot s at index s + 1, giving the removed slots below this one. Example: slots 1 and 3
    // removed, slot 5 gives 5 + 1 - 2 = 4.
    for (std::size_t i = slot; i > 0; i -= i & (~i + 1))
        removedBefore += removedTree_[i];
    return static_cast<int>(slot) + 1 - removedBefore;
}

void EventImage::push(std::size_t slot) {
    // A record replaced with a time that has no key gets no new entry; its older entries are
    // already stale, so it drops out of earliest().
    if (const auto key = dueOrderKey(when(slot)))
        queue_.push({*key, slot, version_[slot]});
}

void EventImage::markChanged(std::size_t slot) {
    ++version_[slot];
    // Only the first change stores a checksum, and replace() calls this before overwriting, so it
    // is taken from the bytes as read; changedSlots_ holds each slot once.
    if (!originals_.contains(slot)) {
        originals_.emplace(slot, checksum(current_.records[slot]));
        changedSlots_.push_back(slot);
    }
}

std::uint64_t EventImage::checksum(const eventrec::Bytes& bytes) noexcept {
    return fnv1a64(bytes);
}

std::uint64_t EventImage::originalChecksum(std::size_t slot) const noexcept {
    const auto it = originals_.find(slot);
    return it != originals_.end() ? it->second : checksum(current_.records[slot]);
}

void EventImage::replace(std::size_t slot, const eventrec& record) {
    markChanged(slot);
    current_.records[slot] = record.encode();
    push(slot);
}

void EventImage::remove(std::size_t slot) {
    // A second removal is ignored, so removedCount_ and the tree count each slot once.
    if (removed_[slot])
        return;
    removed_[slot] = true;
    ++removedCount_;
    for (std::size_t i = slot + 1; i < removedTree_.size(); i += i & (~i + 1))
        ++removedTree_[i];
    markChanged(slot);
}

FileContents EventImage::contents() const {
    FileContents out;
    out.records.reserve(liveCount());
    for (std::size_t slot = 0; slot < current_.records.size(); ++slot)
        if (!removed_[slot])
            out.records.push_back(current_.records[slot]);
    // A short last record stays short, so that bytes the file never had are not made up.
    const bool lastKept = !current_.records.empty() && !removed_.back();
    // With the last slot removed, every record left is whole.
    out.lastLength = lastKept ? current_.lastLength : eventrec::kSize;
    return out;
}

std::vector<std::span<const unsigned char>> EventImage::pieces() const {
    std::vector<std::span<const unsigned char>> out;
    const std::size_t n = current_.records.size();
    // Each piece is a run of adjacent live slots pointing into current_'s storage: with five slots
    // and slot 2 removed, the pieces cover slots 0-1 and 3-4.
    for (std::size_t first = 0; first < n;) {
        if (removed_[first]) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < n && !removed_[end])
            ++end;
        std::size_t bytes = (end - first) * eventrec::kSize;
        if (end == n)
            bytes -= eventrec::kSize - current_.lastLength; // a short last record stays short
        out.emplace_back(current_.records[first].data(), bytes);
        first = end;
    }
    return out;
}

std::vector<std::size_t> EventImage::changedSlotsWhere(bool removed) const {
    std::vector<std::size_t> out;
    for (const std::size_t slot : changedSlots_)
        if (removed_[slot] == removed)
            out.push_back(slot);
    // changedSlots_ is in order of first change; sorting gives slot order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kalvor
