#pragma once

#include "engine/eventstore.h"

#include <QHash>
#include <QTreeWidget>

#include <functional>

namespace kalvor {

// The list of events (List1): a view over the event store. Each item stands for one event of the
// store and follows its changes; its key, "L" and the record number, is the store's. Command keys
// go to the main window's dispatcher.
class EventList : public QTreeWidget {
    Q_OBJECT
public:
    // The texts of an event's item: its description and its next occurrence.
    using RowTexts = std::function<QStringList(EventId id)>;

    EventList(const EventStore& store, RowTexts rowTexts, QWidget* parent = nullptr);

    // Follows the store's changes: items come, change and go with their events, in one pass.
    void follow(const EventStore::Changes& changes);

    static EventId idOf(const QTreeWidgetItem* item);
    QString keyOf(const QTreeWidgetItem* item) const;
    // The record number of the item's event (0 when it is gone).
    int recordOf(const QTreeWidgetItem* item) const;
    // The event of the selected item, if one is selected.
    std::optional<EventId> selectedEvent() const;

    // The key code of a key press as the dispatcher knows it: Esc 27, Enter 13, Delete 46,
    // Insert 45, letters by their capital; 0 for every other key.
    static int dispatchCode(const QKeyEvent* event);

    // Receives the key code of every key that dispatchCode() knows.
    std::function<void(int keyCode)> onCommandKey;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* makeItem(EventId id);
    void fillAnew();

    const EventStore& store_;
    RowTexts rowTexts_;
    QHash<EventId, QTreeWidgetItem*> items_;
};

} // namespace kalvor
