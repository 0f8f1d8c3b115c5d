#pragma once

#include "eventrec.h"
#include "recurrence.h"

#include <optional>
#include <string>

namespace kalvor {

// An event as the user gives it, in UTF-8, before it becomes a record: what the editor's fields or
// the command line hold. Only the texts of the chosen action are used.
struct EventDraft {
    int action = DisplayMessage;
    std::string description;
    double when = 0.0;
    unsigned char days = 0; // excluded weekdays, bit 0 Sunday
    double count = 1;       // as given: checked against what the record can hold
    int unit = Once;
    bool runIfMissed = false;
    std::string text;       // message or mail text; "\n" line breaks
    std::string recipients; // names and addresses joined with ";"
    std::string commandLine;
    int styleDigit = 0;
    std::string directory;
};

// The record of a draft, or the rule it breaks in the words the user is shown.
struct ComposedEvent {
    std::optional<eventrec> record;
    std::string refusal;
};

// The rules every new or changed event meets, in the order they are told: a description, not
// every day excluded, a count the record holds, and the action's own text; every text stored
// exactly (characters Windows-1252 holds, no longer than its field). The date is the caller's:
// each reads it its own way.
ComposedEvent composeEvent(const EventDraft& draft);

} // namespace kalvor
