#pragma once

#include "engine/clock.h"
#include "engine/eventstore.h"

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace kalvor::platform {

// The events of a running Kalvor on the session bus, for scripts: the same store that the window
// shows and the timer fires from. A change made here is stored at once, like one made in the
// window, and then `changed` runs (the window follows and the next event is looked for).
class EventService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.kalvor.kalvor.Events")
public:
    struct Hooks {
        std::function<void()> changed = [] {};
        std::function<void()> show = [] {};
    };

    EventService(EventStore& store, const Clock& clock, Hooks hooks, QObject* parent = nullptr);

    // Registers the service on the session bus; false (and why) when the bus cannot be reached or
    // another process holds the name.
    bool publish(QString* why = nullptr);

    // What the window heard: the events changed, or one came due and is being carried out.
    void announceChanges() { emit EventsChanged(); }
    void announceFiring(const QString& description, const QString& action) { emit EventFired(description, action); }

public slots:
    Q_SCRIPTABLE QString List();
    // The next event as a JSON object; "null" when there is none.
    Q_SCRIPTABLE QString Next();
    // The arguments of "kalvor add"; the new event's record number.
    Q_SCRIPTABLE int Add(const QStringList& arguments);
    // An empty description removes record `number` whatever its description.
    Q_SCRIPTABLE void Remove(int number, const QString& description);
    Q_SCRIPTABLE QString Export();
    Q_SCRIPTABLE void Show();

signals:
    Q_SCRIPTABLE void EventsChanged();
    Q_SCRIPTABLE void EventFired(const QString& description, const QString& action);

private:
    // Runs a request on the store; a refusal or a file failure becomes the call's error reply.
    template <typename Request> auto answer(Request&& request) -> decltype(request());

    EventStore& store_;
    const Clock& clock_;
    Hooks hooks_;
};

} // namespace kalvor::platform
