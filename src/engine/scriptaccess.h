#pragma once

#include "eventjson.h"
#include "eventstore.h"
#include "oledate.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvor {

// What scripts ask of the events, answered alike by a running Kalvor (from its store) and by the
// command line on its own (from the event file).

// A script's request that the rules refuse; what() says why, in words for the user.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every event with its record number, in record order.
std::vector<NumberedEvent> numberedEvents(EventStore& store);
// Read from the file without writing to it or waiting for anyone (a write cut short is seen
// undone). Throw FileError.
std::vector<NumberedEvent> numberedEvents(EventFile& file);

// The event that comes next (the earliest valid time, the lowest record number on a tie).
std::optional<NumberedEvent> nextEvent(EventStore& store);
std::optional<NumberedEvent> nextEvent(EventFile& file);

// Adds the event that the arguments of "kalvor add" describe and returns its record number.
// Throws Refusal (nothing stored) or FileError (nothing stored).
int addFromArguments(EventStore& store, const std::vector<std::string>& arguments, LocalSeconds now);

// Removes record `number`, only if its description is `description` where one is given.
// Throws Refusal (nothing removed) or FileError (nothing removed).
void removeRecord(EventStore& store, int number, const std::optional<std::string>& description);

} // namespace kalvor
