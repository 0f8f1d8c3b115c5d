/*
 * Serves a running Kalvor's event store to scripts over the D-Bus session bus. publish registers
 * the object first and then the service name, and each scriptable slot except Show runs its store
 * work through answer. answer refuses every request while the store could not load its file, and
 * turns Refusal and FileError into D-Bus error replies, or into exceptions when called within the
 * process. Changing requests publish the store's changes and then run the changed hook, so the
 * window and timer follow.
 */
#include "eventservice.h"

#include "eventbus.h"
#include "sessionbus.h"

#include "engine/fileerror.h"
#include "engine/icalendar.h"
#include "engine/scriptaccess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>

namespace kalvor::platform {

EventService::EventService(EventStore& store, const Clock& clock, Hooks hooks, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), hooks_(std::move(hooks)) {}

bool EventService::publish(QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // An unnamed bus is reported with its own reason rather than as a failed connection.
    if (!sessionBusExpected())
        return fail(QStringLiteral("no session bus is named (DBUS_SESSION_BUS_ADDRESS)"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
    if (!bus.registerObject(QLatin1String(eventbus::kPath), this,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals))
        return fail(QStringLiteral("the object path is taken"));
    // The object is withdrawn again when the name is held elsewhere, so a failed publish leaves
    // nothing registered on the bus.
    if (!bus.registerService(QLatin1String(eventbus::kService))) {
        bus.unregisterObject(QLatin1String(eventbus::kPath));
        return fail(bus.lastError().message());
    }
    return true;
}

template <typename Request> auto EventService::answer(Request&& request) -> decltype(request()) {
    using Result = decltype(request());
    // For a void request the lambda returns nothing, so the same "return reply(...)" serves both
    // kinds of request; a non-void one yields a default value alongside the error reply.
    const auto reply = [this](const char* name, const QString& text) {
        if (!calledFromDBus()) // called in this process (tests): the failure is the caller's
            throw std::runtime_error(text.toStdString());
        sendErrorReply(QLatin1String(name), text);
        if constexpr (!std::is_void_v<Result>)
            return Result();
    };
    // Checked before every request, so a store that could not read its file never answers with
    // empty results.
    if (!store_.loaded())
        return reply(eventbus::kFileFailed,
                     QStringLiteral("Kalvor could not read its event file %1; its window says why.")
                         .arg(QString::fromStdString(store_.file().path().string())));
    try {
        return request();
    } catch (const Refusal& e) {
        return reply(eventbus::kRefused, QString::fromStdString(e.what()));
    } catch (const FileError& e) {
        return reply(eventbus::kFileFailed, QString::fromStdString(e.what()));
    }
}

QString EventService::List() {
    return answer([this] { return QString::fromStdString(eventsJson(numberedEvents(store_))); });
}

QString EventService::Next() {
    return answer([this] {
        const std::optional<NumberedEvent> next = nextEvent(store_);
        return next ? QString::fromStdString(eventJson(*next)) : QStringLiteral("null");
    });
}

int EventService::Add(const QStringList& arguments) {
    return answer([&] {
        std::vector<std::string> given;
        for (const QString& argument : arguments)
            given.push_back(argument.toStdString());
        const int number = addFromArguments(store_, given, clock_.now());
        // Reached only after addFromArguments succeeds: a thrown refusal skips both publishing and
        // the hook.
        store_.publishChanges();
        hooks_.changed();
        return number;
    });
}

void EventService::Remove(int number, const QString& description) {
    answer([&] {
        // Mapped to nullopt so that removeRecord gets no description to match.
        removeRecord(store_, number,
                     description.isEmpty() ? std::nullopt : std::optional<std::string>(description.toStdString()));
        store_.publishChanges();
        hooks_.changed();
    });
}

QString EventService::Export() {
    return answer([this] {
        // The export's stamp is the current time in UTC, in basic form with a literal T and Z.
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        return QString::fromStdString(icalendar(numberedEvents(store_), stamp.toStdString()));
    });
}

void EventService::Show() {
    // Show does not go through answer, so it works even when the event file could not be loaded.
    hooks_.show();
}

} // namespace kalvor::platform
