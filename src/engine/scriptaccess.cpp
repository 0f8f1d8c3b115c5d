/*
 * Answers script requests from either a running Kalvor's EventStore or the event file read
 * directly: it lists events with their record numbers, finds the next event, adds an event from
 * "kalvor add" arguments and removes a record by number. Record numbers are 1-based positions in
 * the store's id order. Any rule that fails throws Refusal, with text for the user, before the
 * store is touched.
 */
#include "scriptaccess.h"

#include "addarguments.h"
#include "recordtext.h"

namespace kalvor {

std::vector<NumberedEvent> numberedEvents(EventStore& store) {
    std::vector<NumberedEvent> events;
    for (const EventId id : store.ids())
        events.emplace_back(store.recordNumber(id), store.record(id));
    return events;
}

std::vector<NumberedEvent> numberedEvents(EventFile& file) {
    std::vector<NumberedEvent> events;
    file.forEach([&events](int n, const eventrec& record) {
        events.emplace_back(n, record);
        return true;
    });
    return events;
}

std::optional<NumberedEvent> nextEvent(EventStore& store) {
    const std::optional<EventId> id = store.earliest();
    if (!id)
        return std::nullopt;
    return NumberedEvent{store.recordNumber(*id), store.record(*id)};
}

std::optional<NumberedEvent> nextEvent(EventFile& file) {
    // Only the times are decoded; the one record that comes next is read whole.
    const std::optional<std::size_t> index = earliestIndex(file.readAllWhen());
    if (!index)
        return std::nullopt;
    // earliestIndex counts from 0 and record numbers from 1, so an earliest time at index 2 means
    // record 3 is read.
    const int number = static_cast<int>(*index) + 1;
    return NumberedEvent{number, file.read(number)};
}

int addFromArguments(EventStore& store, const std::vector<std::string>& arguments, LocalSeconds now) {
    const ComposedEvent composed = eventFromArguments(arguments, now);
    if (!composed.record)
        throw Refusal(composed.refusal);
    // The limit is checked before add(), so a refusal leaves the store unchanged. A store already
    // holding exactly kMaxRecords events is refused.
    if (store.size() >= static_cast<std::size_t>(EventFile::kMaxRecords))
        throw Refusal("You cannot have more than " + std::to_string(EventFile::kMaxRecords) + " events!");
    return store.recordNumber(store.add(*composed.record));
}

void removeRecord(EventStore& store, int number, const std::optional<std::string>& description) {
    const std::vector<EventId> ids = store.ids();
    // Numbers run from 1 to the event count: 0, negatives and anything past the end are refused.
    // The message uses the singular for one event, as in "Kalvor has 1 event.".
    if (number < 1 || static_cast<std::size_t>(number) > ids.size())
        throw Refusal("There is no event " + std::to_string(number) + ": Kalvor has " + std::to_string(ids.size()) +
                      " event" + (ids.size() == 1 ? "" : "s") + ".");
    const EventId id = ids[static_cast<std::size_t>(number - 1)];
    const std::string actual = fieldText(store.record(id).desc);
    // The description is checked only when the caller gives one. It must equal the stored
    // description's field text exactly, so a stale number cannot remove a different event.
    if (description && *description != actual)
        throw Refusal("Event " + std::to_string(number) + " is \"" + actual + "\", not \"" + *description +
                      "\": nothing was removed.");
    store.remove(id);
}

} // namespace kalvor
