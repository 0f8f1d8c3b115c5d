#pragma once

#include "actionlog.h"
#include "eventfile.h"
#include "eventrec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvor {

// An event's identity while the program runs. Identities grow in file order and are never reused,
// so the lower of two is the one with the lower record number.
using EventId = std::uint64_t;

// The events: the one store that every reader and writer goes through. It holds the event file in
// memory, with the changes that wait to be stored, and the marks of actions under way.
//
// - The user's changes (add, replace, remove) are stored at once with whatever waits; when the
//   file refuses them they are not made at all (FileError), and nothing the user sees changes.
// - The scheduler's moves (move, drop) are made in memory at once and stored by store(); what the
//   file refuses waits in memory and goes with the next store that works.
// - Observers hear of every change, in batches (publishChanges).
class EventStore {
public:
    struct Changes {
        bool reset = false; // everything anew: the store was loaded
        std::vector<EventId> added, changed, removed;
        bool empty() const noexcept { return !reset && added.empty() && changed.empty() && removed.empty(); }
    };
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void eventsChanged(const Changes& changes) = 0;
    };
    // An action that an earlier run began (or carried out) but whose move it did not store.
    struct InterruptedAction {
        EventId id;
        double when;
        int action;
        std::array<char, eventrec::kDescSize> description; // as the record holds it
    };

    explicit EventStore(const std::filesystem::path& folder);

    EventFile& file() noexcept { return file_; }
    void setObserver(Observer* observer) noexcept { observer_ = observer; }

    // Reads the event file and the marks an earlier run left. Throws FileError; the store then
    // holds no events until a load works.
    void load();
    bool loaded() const noexcept { return loaded_; }
    // What the load found and told nobody yet: a journal set aside, a file that cannot be written.
    std::vector<std::string> takeNotices();
    // The actions of the last run that may have been carried out and were not moved on, matched
    // to their events; each is given once.
    std::vector<InterruptedAction> takeInterruptedActions();

    // Reading.
    std::size_t size() const noexcept { return entries_.size() - removedCount_; }
    std::vector<EventId> ids() const;
    bool contains(EventId id) const noexcept;
    // The record number of an event (from 1); 0 when it is gone.
    int recordNumber(EventId id) const noexcept;
    eventrec record(EventId id) const;
    double when(EventId id) const;
    // Whether the record has all its bytes: the last record of a file may lack its last fields.
    bool complete(EventId id) const;
    // The event with the earliest valid time, the lowest record number on a tie; nothing when no
    // event has a valid time.
    std::optional<EventId> earliest();

    // The user's changes, stored at once with all that waits.
    EventId add(const eventrec& record);
    void replace(EventId id, const eventrec& record);
    void remove(EventId id);

    // The scheduler's changes, in memory; store() writes them.
    void move(EventId id, const eventrec& record);
    void drop(EventId id);
    bool hasUnstoredChanges() const noexcept;
    // Stores all that waits; throws FileError and keeps it waiting when the file refuses.
    void store();

    // Marks, on the disk, that the action of an event is being carried out (or was): until its
    // move is stored, a restart neither repeats it nor forgets it. Throws FileError.
    std::size_t markAction(EventId id);
    // The action is over: the mark goes with the next store that works.
    void actionEnded(std::size_t mark);

    void publishChanges();

private:
    // What the store knows of a record beside its bytes (kept apart, so that the bytes of
    // neighbouring records lie back to back and are written in one piece).
    struct Entry {
        EventId id;
        std::size_t length = eventrec::kSize; // a short last record keeps its length
        bool removed = false;
        bool dirty = false; // differs from the file, or is not in it yet
        std::uint32_t version = 0;
        std::optional<std::uint64_t> checksum; // of its bytes, once a mark needed it
    };
    struct Candidate {
        double key; // linear days, ordered like the times
        EventId id;
        std::uint32_t version;
        bool operator>(const Candidate& o) const noexcept { return key != o.key ? key > o.key : id > o.id; }
    };
    enum class Change { Added, Changed, Removed };

    // The index of a live or removed entry; nothing for an unknown identity.
    std::optional<std::size_t> indexOf(EventId id) const noexcept;
    std::size_t liveIndexOf(EventId id) const;
    void requireLoaded() const;
    void push(std::size_t i);
    void setRecord(std::size_t i, const eventrec::Bytes& bytes, std::size_t length);
    void setDirty(std::size_t i, bool dirty) noexcept;
    void setRemoved(std::size_t i, bool removed) noexcept;
    void resizeTree();
    void note(EventId id, Change change);
    std::vector<std::span<const unsigned char>> pieces() const;
    void storeInPlace();
    bool storeAlone(std::size_t i) noexcept;
    void afterStore();
    std::uint64_t checksumOf(std::size_t i);
    void matchMarks(const std::vector<ActionLog::Mark>& marks);

    EventFile file_;
    ActionLog actions_;
    Observer* observer_ = nullptr;
    bool loaded_ = false;
    // The records in file order, removed ones kept until the removal is stored. The first
    // storedCount_ entries are the file's records; those after them are to be appended.
    std::vector<Entry> entries_;
    std::vector<eventrec::Bytes> bytes_;
    std::size_t storedCount_ = 0;
    std::size_t dirtyCount_ = 0;
    std::size_t removedCount_ = 0;
    EventId nextId_ = 1;
    // Removed entries counted in a Fenwick tree, so that a record number costs log n.
    std::vector<int> removedTree_;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue_;
    std::unordered_map<EventId, Change> changes_;
    std::vector<EventId> changeOrder_;
    bool reset_ = false;
    std::vector<std::string> notices_;
    std::vector<InterruptedAction> interrupted_;
    // Marks whose actions are over, cleared by the next store that works.
    std::vector<std::size_t> endedMarks_;
};

} // namespace kalvor
