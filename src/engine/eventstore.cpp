/*
 * Holds the event file's records in memory as two parallel vectors, one of raw bytes and one of
 * bookkeeping entries, and decides how pending changes reach the file. Each change goes through
 * setDirty and setRemoved, which keep the counters and the Fenwick tree in step. A changed time
 * pushes a fresh queue candidate, and note merges the change kind for the next publication. store
 * either writes the dirty records one by one or replaces the whole file; afterStore then compacts
 * out removed entries and clears ended action marks. Queue candidates carry the entry's version,
 * so outdated ones are dropped lazily by earliest.
 */
#include "eventstore.h"

#include "fileerror.h"
#include "recurrence.h"
#include "undojournal.h"

#include <algorithm>
#include <utility>

namespace kalvor {

namespace {

// Up to this many changed records are written in place (each through the journal) rather than by
// replacing the whole file.
constexpr std::size_t kInPlaceLimit = 8;

} // namespace

EventStore::EventStore(const std::filesystem::path& folder) : file_(folder), actions_(folder) {}

void EventStore::load() {
    // readAll runs before any member is touched, so a FileError from it leaves the store as it
    // was.
    FileContents contents = file_.readAll();
    std::vector<ActionLog::Mark> marks;
    try {
        // An unreadable journal only becomes a notice: the load goes on with no marks to match.
        marks = actions_.open();
    } catch (const FileError& e) {
        notices_.push_back(std::string("Kalvor cannot read its notes of the actions under way, so it cannot tell "
                                       "whether an action of the last run was carried out: ") +
                           e.what());
    }
    const std::size_t n = contents.records.size();
    entries_.assign(n, Entry{});
    bytes_ = std::move(contents.records);
    // Identities go on from nextId_, so a reload hands out fresh ones and never repeats earlier
    // ones.
    for (std::size_t i = 0; i < n; ++i)
        entries_[i].id = nextId_++;
    // Only the last record can be short; lastLength is its byte count.
    if (n > 0)
        entries_.back().length = contents.lastLength;
    storedCount_ = n;
    dirtyCount_ = 0;
    removedCount_ = 0;
    // The Fenwick tree is 1-based, so it needs n + 1 slots, all zero because nothing is removed
    // yet.
    removedTree_.assign(n + 1, 0);
    std::vector<Candidate> all;
    all.reserve(n);
    // A time that has no due-order key never enters the queue. Version 0 matches freshly loaded
    // entries.
    for (std::size_t i = 0; i < n; ++i)
        if (const auto key = dueOrderKey(readWhen(bytes_[i])))
            all.push_back({*key, entries_[i].id, 0});
    // Builds the min-heap from all candidates at once rather than pushing them one by one.
    queue_ = decltype(queue_)(std::greater<>(), std::move(all));
    changes_.clear();
    changeOrder_.clear();
    // reset_ makes the next publishChanges report a full reset instead of separate lists.
    reset_ = true;
    loaded_ = true;

    for (std::string& notice : file_.takeNotices())
        notices_.push_back(std::move(notice));
    if (const auto why = file_.whyNotWritable())
        notices_.push_back("Kalvor shows the events of " + file_.path().string() +
                           ", but cannot store changes: " + *why +
                           ". Events are carried out, but not moved on in the file; programs and mails are not "
                           "started, since Kalvor could not note that they ran.");
    matchMarks(marks);
    // Every mark read is queued as ended, matched or not, so the next store that works clears it
    // from the journal.
    for (const ActionLog::Mark& mark : marks)
        endedMarks_.push_back(mark.slot);
}

// A mark fits the record that had its bytes then: of the records with those bytes, as many as
// there were, the one in its place among them. Marks are matched oldest first, each taking its
// record, so that identical records are told apart as they were when their actions began.
void EventStore::matchMarks(const std::vector<ActionLog::Mark>& marks) {
    if (marks.empty())
        return;
    // taken keeps two marks from claiming one record. For example, a mark with sameCount 2 and
    // ordinal 1 over identical records at indexes 3 and 5 takes index 5.
    std::vector<bool> taken(entries_.size(), false);
    for (const ActionLog::Mark& mark : marks) {
        std::vector<std::size_t> same;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!taken[i] && checksumOf(i) == mark.checksum)
                same.push_back(i);
        if (same.size() != mark.sameCount || mark.ordinal >= same.size())
            continue; // its move was stored: the record has moved on since
        const std::size_t i = same[mark.ordinal];
        taken[i] = true;
        interrupted_.push_back({entries_[i].id, mark.when, mark.action, mark.desc});
    }
}

std::vector<std::string> EventStore::takeNotices() {
    return std::exchange(notices_, {});
}

std::vector<EventStore::InterruptedAction> EventStore::takeInterruptedActions() {
    return std::exchange(interrupted_, {});
}

void EventStore::requireLoaded() const {
    if (!loaded_)
        throw FileError("The event file " + file_.path().string() + " has not been read.");
}

std::optional<std::size_t> EventStore::indexOf(EventId id) const noexcept {
    // Identities grow in file order, so the entries are sorted by them.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& e, EventId wanted) { return e.id < wanted; });
    // Removed entries are still found here; callers that need a live one check removed themselves.
    if (it == entries_.end() || it->id != id)
        return std::nullopt;
    return static_cast<std::size_t>(it - entries_.begin());
}

// Throws for an unknown or removed identity; record, when and complete rely on this.
std::size_t EventStore::liveIndexOf(EventId id) const {
    const auto i = indexOf(id);
    if (!i || entries_[*i].removed)
        throw FileError("The event was removed meanwhile.");
    return *i;
}

std::vector<EventId> EventStore::ids() const {
    std::vector<EventId> out;
    out.reserve(size());
    for (const Entry& e : entries_)
        if (!e.removed)
            out.push_back(e.id);
    return out;
}

bool EventStore::contains(EventId id) const noexcept {
    const auto i = indexOf(id);
    return i && !entries_[*i].removed;
}

int EventStore::recordNumber(EventId id) const noexcept {
    const auto i = indexOf(id);
    if (!i || entries_[*i].removed)
        return 0;
    // Sums tree positions 1..i, the removed entries before index i. k & (~k + 1) is k's lowest set
    // bit. Example: index 4 with entries 1 and 2 removed gives 4 + 1 - 2 = 3.
    int removedBefore = 0;
    for (std::size_t k = *i; k > 0; k -= k & (~k + 1))
        removedBefore += removedTree_[k];
    return static_cast<int>(*i) + 1 - removedBefore;
}

eventrec EventStore::record(EventId id) const {
    return eventrec::decode(bytes_[liveIndexOf(id)]);
}

double EventStore::when(EventId id) const {
    return readWhen(bytes_[liveIndexOf(id)]);
}

bool EventStore::complete(EventId id) const {
    return entries_[liveIndexOf(id)].length == eventrec::kSize;
}

std::optional<EventId> EventStore::earliest() {
    // Entries changed or removed since they were queued are dropped on the way.
    while (!queue_.empty()) {
        const Candidate& top = queue_.top();
        const auto i = indexOf(top.id);
        // A valid top stays queued, so repeated calls return it again. An entry whose record was
        // set since it was queued has a higher version and fails here.
        if (i && !entries_[*i].removed && entries_[*i].version == top.version)
            return top.id;
        queue_.pop();
    }
    return std::nullopt;
}

void EventStore::push(std::size_t i) {
    // A time without a key (dueOrderKey gives nothing) simply isn't queued.
    if (const auto key = dueOrderKey(readWhen(bytes_[i])))
        queue_.push({*key, entries_[i].id, entries_[i].version});
}

void EventStore::setRecord(std::size_t i, const eventrec::Bytes& bytes, std::size_t length) {
    bytes_[i] = bytes;
    entries_[i].length = length;
    // The bytes changed, so the cached checksum is stale. The version bump makes older candidates
    // of this entry fail in earliest.
    entries_[i].checksum.reset();
    ++entries_[i].version;
    push(i);
}

void EventStore::setDirty(std::size_t i, bool dirty) noexcept {
    if (entries_[i].dirty == dirty)
        return;
    entries_[i].dirty = dirty;
    // The counters stay right only if every flag change goes through these setters.
    dirty ? ++dirtyCount_ : --dirtyCount_;
}

void EventStore::setRemoved(std::size_t i, bool removed) noexcept {
    if (entries_[i].removed == removed)
        return;
    entries_[i].removed = removed;
    removed ? ++removedCount_ : --removedCount_;
    const int step = removed ? 1 : -1;
    // Adds +1 or -1 at 1-based position i + 1 and each Fenwick parent above it.
    for (std::size_t k = i + 1; k < removedTree_.size(); k += k & (~k + 1))
        removedTree_[k] += step;
    if (!removed)
        push(i); // its queued time was dropped while it was removed
}

// Rebuilds the whole tree for a changed entry count, at a cost of n log n.
void EventStore::resizeTree() {
    removedTree_.assign(entries_.size() + 1, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].removed)
            for (std::size_t k = i + 1; k < removedTree_.size(); k += k & (~k + 1))
                ++removedTree_[k];
}

EventId EventStore::add(const eventrec& record) {
    requireLoaded();
    // The limit counts live records only; removed ones awaiting a store don't count.
    if (size() >= static_cast<std::size_t>(EventFile::kMaxRecords))
        throw FileError("The event file is full: it holds at most " + std::to_string(EventFile::kMaxRecords) +
                        " events.");
    const EventId id = nextId_++;
    Entry entry;
    entry.id = id;
    entries_.push_back(entry);
    bytes_.push_back(record.encode());
    const std::size_t i = entries_.size() - 1;
    setDirty(i, true);
    // entries_ grew by one, and the tree must have entries + 1 slots.
    resizeTree();
    push(i);
    try {
        store();
    } catch (const FileError&) {
        // storeInPlace may already have written this record before failing on another one, raising
        // storedCount_ past i. The add then stands, the error is swallowed, and the other changes
        // keep waiting.
        if (i >= storedCount_ && !storeAlone(i)) { // not in the file: the event was not added
            setDirty(i, false);
            entries_.pop_back();
            bytes_.pop_back();
            resizeTree();
            throw;
        }
    }
    note(id, Change::Added);
    publishChanges();
    return id;
}

void EventStore::replace(EventId id, const eventrec& record) {
    requireLoaded();
    const std::size_t i = liveIndexOf(id);
    // The old bytes, length and dirty flag are saved so that a refused store can restore them
    // exactly.
    const eventrec::Bytes oldBytes = bytes_[i];
    const std::size_t oldLength = entries_[i].length;
    const bool wasDirty = entries_[i].dirty;
    // A user's replacement is always a full record, so a short last record becomes full length.
    setRecord(i, record.encode(), eventrec::kSize);
    setDirty(i, true);
    try {
        store();
    } catch (const FileError&) {
        // A dirty flag already cleared means storeInPlace wrote this record before failing
        // elsewhere. The replacement then stands and the error is not passed on.
        if (entries_[i].dirty && !storeAlone(i)) { // not written: the event stays as it was
            setRecord(i, oldBytes, oldLength);
            setDirty(i, wasDirty);
            throw;
        }
    }
    note(id, Change::Changed);
    publishChanges();
}

void EventStore::remove(EventId id) {
    requireLoaded();
    const std::size_t i = liveIndexOf(id);
    const bool wasDirty = entries_[i].dirty;
    setRemoved(i, true);
    setDirty(i, true);
    try {
        store();
    } catch (const FileError&) {
        // There is no single-record fallback here: with removedCount_ above 0, store always
        // replaces the whole file.
        setRemoved(i, false);
        setDirty(i, wasDirty);
        throw;
    }
    note(id, Change::Removed);
    publishChanges();
}

void EventStore::move(EventId id, const eventrec& record) {
    const std::size_t i = liveIndexOf(id);
    // Keeps the entry's current length, so a short last record stays short when written.
    setRecord(i, record.encode(), entries_[i].length);
    setDirty(i, true);
    note(id, Change::Changed);
}

void EventStore::drop(EventId id) {
    const std::size_t i = liveIndexOf(id);
    setRemoved(i, true);
    setDirty(i, true);
    note(id, Change::Removed);
}

bool EventStore::hasUnstoredChanges() const noexcept {
    return dirtyCount_ > 0;
}

void EventStore::store() {
    requireLoaded();
    // With no removals, up to kInPlaceLimit (8) dirty full-length records already in the file are
    // written one by one. A 9th, any removal or a dirty short record forces replaceAll. Appended
    // records don't count toward the limit.
    if (dirtyCount_ > 0) {
        std::size_t inPlace = 0;
        bool shortOne = false;
        for (std::size_t i = 0; i < storedCount_; ++i)
            if (entries_[i].dirty) {
                ++inPlace;
                shortOne |= entries_[i].length < eventrec::kSize;
            }
        if (removedCount_ == 0 && inPlace <= kInPlaceLimit && !shortOne)
            storeInPlace();
        else
            file_.replaceAll(pieces());
    }
    // Runs even when nothing was dirty, so any store that doesn't throw clears the ended marks.
    afterStore();
}

// The file holds every entry before storedCount_, removed ones too, at its index: one record can
// be written there alone while the rest waits (a whole replacement needs room for a second copy).
bool EventStore::storeAlone(std::size_t i) noexcept {
    try {
        // Record numbers are 1-based, hence i + 1.
        file_.write(static_cast<int>(i) + 1, eventrec::decode(bytes_[i]));
    } catch (const FileError&) {
        return false;
    }
    setDirty(i, false);
    // Raising storedCount_ to cover i tells add that the record is now in the file.
    storedCount_ = std::max(storedCount_, i + 1);
    return true;
}

void EventStore::storeInPlace() {
    // Each record is marked stored as soon as it is: a failure part-way keeps only the rest waiting.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].dirty)
            continue;
        file_.write(static_cast<int>(i) + 1, eventrec::decode(bytes_[i]));
        setDirty(i, false);
        storedCount_ = std::max(storedCount_, i + 1);
    }
}

// Splits the live entries into runs of neighbours whose bytes lie back to back in bytes_, one span
// per run. Live, live, removed, live gives spans of 2 records and 1 record.
std::vector<std::span<const unsigned char>> EventStore::pieces() const {
    std::vector<std::span<const unsigned char>> out;
    const std::size_t n = entries_.size();
    // If every entry is removed, lastLive stays n and the loop below emits nothing.
    std::size_t lastLive = n;
    for (std::size_t i = n; i > 0; --i)
        if (!entries_[i - 1].removed) {
            lastLive = i - 1;
            break;
        }
    for (std::size_t first = 0; first < n;) {
        if (entries_[first].removed) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < n && !entries_[end].removed)
            ++end;
        std::size_t bytes = (end - first) * eventrec::kSize;
        if (end - 1 == lastLive)
            bytes -= eventrec::kSize - entries_[lastLive].length; // a short last record stays short
        out.emplace_back(bytes_[first].data(), bytes);
        first = end;
    }
    return out;
}

void EventStore::afterStore() {
    if (removedCount_ > 0) {
        // Compacts in place and keeps the order, so identities stay sorted for indexOf's binary
        // search.
        std::size_t out = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].removed) {
                entries_[out] = entries_[i];
                bytes_[out] = bytes_[i];
                ++out;
            }
        entries_.resize(out);
        bytes_.resize(out);
        removedCount_ = 0;
        removedTree_.assign(out + 1, 0);
    }
    if (dirtyCount_ > 0) // a whole replacement stored them all
        for (Entry& e : entries_)
            e.dirty = false;
    dirtyCount_ = 0;
    // Every remaining entry is in the file now, including those appended.
    storedCount_ = entries_.size();
    for (const std::size_t slot : endedMarks_)
        actions_.clear(slot);
    endedMarks_.clear();
}

std::uint64_t EventStore::checksumOf(std::size_t i) {
    if (!entries_[i].checksum)
        entries_[i].checksum = fnv1a64(bytes_[i]);
    return *entries_[i].checksum;
}

std::size_t EventStore::markAction(EventId id) {
    const std::size_t i = liveIndexOf(id);
    ActionLog::Mark mark;
    mark.checksum = checksumOf(i);
    for (std::size_t k = 0; k < entries_.size(); ++k)
        if (!entries_[k].removed && checksumOf(k) == mark.checksum) {
            if (k == i)
                mark.ordinal = mark.sameCount;
            ++mark.sameCount;
        }
    const eventrec r = eventrec::decode(bytes_[i]);
    mark.when = r.when;
    mark.action = r.action;
    mark.desc = r.desc;
    // The returned slot is what the caller later passes to actionEnded.
    return actions_.write(mark);
}

void EventStore::actionEnded(std::size_t mark) {
    endedMarks_.push_back(mark);
}

void EventStore::note(EventId id, Change change) {
    // The first change of an identity fixes its place in changeOrder_. A later Changed after Added
    // stays Added, and Removed overrides anything. An identity that was erased stays in
    // changeOrder_ and is skipped in publishChanges.
    const auto [it, inserted] = changes_.try_emplace(id, change);
    if (inserted) {
        changeOrder_.push_back(id);
        return;
    }
    if (it->second == Change::Added && change == Change::Removed)
        changes_.erase(it); // came and went between two publications
    else if (change == Change::Removed)
        it->second = Change::Removed;
}

void EventStore::publishChanges() {
    Changes out;
    // On a reset the lists stay empty; observers are expected to reread everything.
    out.reset = std::exchange(reset_, false);
    for (const EventId id : changeOrder_) {
        const auto it = changes_.find(id);
        if (it == changes_.end())
            continue;
        if (!out.reset) {
            switch (it->second) {
            case Change::Added:
                out.added.push_back(id);
                break;
            case Change::Changed:
                out.changed.push_back(id);
                break;
            case Change::Removed:
                out.removed.push_back(id);
                break;
            }
        }
    }
    changes_.clear();
    changeOrder_.clear();
    // Without an observer, or with an empty batch, nothing is sent, but the pending changes are
    // cleared either way.
    if (observer_ && !out.empty())
        observer_->eventsChanged(out);
}

} // namespace kalvor
