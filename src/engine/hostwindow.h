#pragma once

#include <string>
#include <vector>

namespace kalvor {

// Several changes to the list at once, all numbered as the records were before any of them:
// new "Next Occurrence" texts by record number, and removed records.
struct ListChanges {
    std::vector<std::pair<int, std::string>> nextOccurrence;
    std::vector<int> removed; // ascending
};

// One list item: the record's trimmed description and the display text of its time.
struct ListRow {
    std::string description;
    std::string nextOccurrence;
};

// What the scheduler needs of the main window. Texts are UTF-8.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // The first panel of the status bar; it starts as kStartupStatusText.
    virtual std::string statusText() const = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setTrayTip(const std::string& text) = 0;

    // Timer1, whose ticks call Scheduler::tick().
    virtual void setTimerEnabled(bool enabled) = 0;
    virtual void setTimerInterval(int milliseconds) = 0;

    // Sets the "Next Occurrence" column of every list item whose key names the record.
    virtual void setNextOccurrenceText(int record, const std::string& text) = 0;
    // Removes the list item of a removed record and re-keys the items of the records after it.
    virtual void removeListItem(int record) = 0;
    // The same for many records; a list of many items overrides it to work in one pass.
    virtual void applyListChanges(const ListChanges& changes) {
        for (const auto& [record, text] : changes.nextOccurrence)
            setNextOccurrenceText(record, text);
        for (auto it = changes.removed.rbegin(); it != changes.removed.rend(); ++it)
            removeListItem(*it);
    }
    // Builds the list anew, item n (from 1) for record n.
    virtual void reloadList(const std::vector<ListRow>& rows) = 0;
};

} // namespace kalvor
