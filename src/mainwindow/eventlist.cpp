/*
 * Shows the store's events as a flat two-column list whose rows are EventItems; each item holds
 * its EventId, and its texts come from the rowTexts callback. items_ maps ids to items so that
 * later changes find their rows. fillAnew() rebuilds the whole list, while follow() applies one
 * Changes batch: a reset rebuilds, and otherwise removals, text updates and additions are applied
 * in that order, with updates and sorting paused around them. A key press that dispatchCode()
 * knows goes to onCommandKey instead of the tree's own handling.
 */
#include "eventlist.h"

#include "keycode.h"

#include "engine/listkey.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace kalvor {

namespace {

// An item knows its event; everything it shows comes from the store.
class EventItem : public QTreeWidgetItem {
public:
    // The item type lets idOf() tell EventItems from any other item before casting.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    EventItem(EventId id, const QStringList& texts) : QTreeWidgetItem(texts, kType), id(id) {}
    const EventId id;
};

} // namespace

EventList::EventList(const EventStore& store, RowTexts rowTexts, QWidget* parent)
    : QTreeWidget(parent), store_(store), rowTexts_(std::move(rowTexts)) {
    setObjectName(QStringLiteral("List1"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Event"), QStringLiteral("Next Occurrence")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
}

QTreeWidgetItem* EventList::makeItem(EventId id) {
    auto* item = new EventItem(id, rowTexts_(id));
    items_.insert(id, item);
    return item;
}

void EventList::fillAnew() {
    clear();
    // clear() has already deleted the items, so the map is emptied with it to leave no dangling
    // pointers.
    items_.clear();
    QList<QTreeWidgetItem*> items;
    for (const EventId id : store_.ids())
        items.append(makeItem(id));
    addTopLevelItems(items);
}

void EventList::follow(const EventStore::Changes& changes) {
    setUpdatesEnabled(false);
    // Items keep their places while they change; a sorted list is sorted again at the end.
    // (Switching sorting off also makes the header unclickable: only a sorted list is switched.)
    const bool sorted = isSortingEnabled();
    if (sorted)
        setSortingEnabled(false);
    if (changes.reset) {
        fillAnew();
    } else {
        if (!changes.removed.empty()) {
            // One pass from the end, however many go: a catch-up may remove thousands.
            std::vector<EventId> gone = changes.removed;
            // Sorting lets each row's id be found by binary search, so n rows and k removals cost
            // about n·log k rather than n·k.
            std::sort(gone.begin(), gone.end());
            // Going from the last row down means taking row i leaves the indexes still to visit
            // unchanged.
            for (int i = topLevelItemCount() - 1; i >= 0; --i) {
                const EventId id = idOf(topLevelItem(i));
                if (std::binary_search(gone.begin(), gone.end(), id)) {
                    items_.remove(id);
                    delete takeTopLevelItem(i);
                }
            }
        }
        // value() gives null for an id without an item, so changed ids that are not listed are
        // skipped.
        for (const EventId id : changes.changed)
            if (QTreeWidgetItem* item = items_.value(id)) {
                const QStringList texts = rowTexts_(id);
                // value() gives an empty text when the callback returns fewer than two strings.
                item->setText(0, texts.value(0));
                item->setText(1, texts.value(1));
            }
        QList<QTreeWidgetItem*> added;
        for (const EventId id : changes.added)
            added.append(makeItem(id));
        addTopLevelItems(added);
    }
    if (sorted)
        setSortingEnabled(true);
    setUpdatesEnabled(true);
}

EventId EventList::idOf(const QTreeWidgetItem* item) {
    // A null item or any other item type gives 0, which selectedEvent() reads as no event.
    return item && item->type() == EventItem::kType ? static_cast<const EventItem*>(item)->id : 0;
}

QString EventList::keyOf(const QTreeWidgetItem* item) const {
    return QString::fromStdString(kalvor::keyOf(recordOf(item)));
}

int EventList::recordOf(const QTreeWidgetItem* item) const {
    return store_.recordNumber(idOf(item));
}

std::optional<EventId> EventList::selectedEvent() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // A selected item that is not an EventItem counts as no selection.
    if (selected.isEmpty() || idOf(selected.first()) == 0)
        return std::nullopt;
    return idOf(selected.first());
}

int EventList::dispatchCode(const QKeyEvent* event) {
    const int key = event->key();
    switch (key) {
    case Qt::Key_Escape:
        return KeyCode::Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyCode::Enter;
    case Qt::Key_Delete:
        return KeyCode::Delete;
    case Qt::Key_Insert:
        return KeyCode::Insert;
    default:
        // Qt::Key_A is 65 whether or not Shift is held, so 'a' and 'A' both give 65.
        return key >= Qt::Key_A && key <= Qt::Key_Z ? key : 0; // Qt's letter keys are their capitals' codes
    }
}

void EventList::keyPressEvent(QKeyEvent* event) {
    // Keys that give 0, and every key while onCommandKey is unset, fall through to the tree, so
    // arrows still move the selection.
    if (const int code = dispatchCode(event); code != 0 && onCommandKey) {
        event->accept();
        onCommandKey(code);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace kalvor
