/*
 * Runs Kalvor's script commands: the words are parsed into a request, and show, add and remove,
 * and the reading commands each take their own path. Output and error text are appended to the
 * environment's out and err strings, and the function returns an exit status. When another process
 * holds the data folder's lock, the command becomes a D-Bus method call to the running Kalvor and
 * its answer is printed. When nobody holds it, reading commands read the event file and changes
 * load the event store under the lock this process takes. If Kalvor cannot be reached, reading
 * falls back to the file, while a change first waits up to two seconds for the lock.
 */
#include "scriptcommand.h"

#include "engine/eventstore.h"
#include "engine/fileerror.h"
#include "engine/icalendar.h"
#include "engine/recordtext.h"
#include "engine/scriptaccess.h"
#include "platform/eventbus.h"
#include "platform/sessionbus.h"
#include "platform/singleinstance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace kalvor::cli {

// Printed when --help or -h is the only word after the command. The add grammar it describes is
// parsed by addFromArguments, not by readRequest.
const char* const kScriptUsage =
    "Commands, for scripts and terminals (with Kalvor running they go through it):\n"
    "  kalvor list [--json]         every event\n"
    "  kalvor next [--json]         the next event; exit status 1 when there is none\n"
    "  kalvor add DESCRIPTION ACTION [WHEN] [--every N UNIT] [--run-if-missed] [--skip DAYS]\n"
    "      ACTION: --message TEXT | --run \"COMMAND LINE\" [--in DIR] [--style normal|minimized|maximized]\n"
    "              | --mail \"NAME;NAME...\" --text TEXT\n"
    "      WHEN:   --at \"YYYY-MM-DD HH:MM\" | --at HH:MM (next such time) | --in 90m (s, m, h, d, w);\n"
    "              the current minute when not given\n"
    "      UNIT:   minutes, hours, days, weeks, months or years; DAYS: sun,mon,tue,wed,thu,fri,sat\n"
    "      prints the new event's record number\n"
    "  kalvor remove N [--description TEXT]   removes record N (only if its description is TEXT)\n"
    "  kalvor export [--ics] [FILE] the events as iCalendar, to FILE or standard output\n"
    "  kalvor show                  raises the running Kalvor's window, or starts Kalvor\n"
    "Exit status: 0 done, 1 no next event, 2 refused (nothing changed), 3 failed.\n";

namespace {

namespace bus = platform::eventbus;

// Compares whole words exactly; an empty list of names gives false.
bool isOneOf(const std::string& word, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (word == name)
            return true;
    return false;
}

// ------------------------------------------------------------------------------------------------
// Words to show.

QString localTime(const QJsonValue& iso) {
    // An ISO string loses its T and everything past the minutes, so YYYY-MM-DDTHH:MM:SS becomes
    // YYYY-MM-DD HH:MM. Any non-string value, JSON null included, shows as "(no valid time)".
    return iso.isString() ? iso.toString().replace(QLatin1Char('T'), QLatin1Char(' ')).left(16)
                          : QStringLiteral("(no valid time)");
}

// For repeat {"every":2,"unit":"days"}, skip ["sat","sun"] and runIfMissed true, this gives "every
// 2 days, skip sat,sun, run if missed". Without a repeat object the text starts with "once".
QString repeatText(const QJsonObject& event) {
    const QJsonValue repeat = event.value(QLatin1String("repeat"));
    QString text = repeat.isObject() ? QStringLiteral("every %1 %2")
                                           .arg(repeat[QLatin1String("every")].toInt())
                                           .arg(repeat[QLatin1String("unit")].toString())
                                     : QStringLiteral("once");
    QStringList skip;
    for (const QJsonValue& day : event.value(QLatin1String("skip")).toArray())
        skip << day.toString();
    if (!skip.isEmpty())
        text += QStringLiteral(", skip ") + skip.join(QLatin1Char(','));
    if (event.value(QLatin1String("runIfMissed")).toBool())
        text += QStringLiteral(", run if missed");
    return text;
}

// The number is right-aligned in 5 columns. The time and the action are padded on the right to 16
// and 7, since a negative width in QString::arg pads after the text.
QString eventLine(const QJsonObject& event) {
    return QStringLiteral("%1  %2  %3  %4  %5\n")
        .arg(event.value(QLatin1String("number")).toInt(), 5)
        .arg(localTime(event.value(QLatin1String("next"))), -16)
        .arg(event.value(QLatin1String("action")).toString(), -7)
        .arg(event.value(QLatin1String("description")).toString())
        .arg(QStringLiteral("(") + repeatText(event) + QLatin1Char(')'));
}

// Expects a JSON array. Anything that does not parse as one yields an empty array, and so no
// lines.
std::string listText(const std::string& json) {
    QString text;
    for (const QJsonValue& event : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array())
        text += eventLine(event.toObject());
    return text.toStdString();
}

// The two-argument arg fills %1 and %2 in one pass.
std::string nextText(const std::string& json) {
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    return QStringLiteral("%1  %2\n")
        .arg(localTime(event.value(QLatin1String("next"))), event.value(QLatin1String("description")).toString())
        .toStdString();
}

// ------------------------------------------------------------------------------------------------
// A running Kalvor.

struct BusAnswer {
    // Starts as Unreachable. Every return before a reply arrives, and the two no-owner error
    // names, leave it so, and read and change treat that case as nobody being there.
    enum class Kind { Answered, Refused, Failed, Unreachable } kind = Kind::Unreachable;
    QList<QVariant> values;
    QString text; // the error's text
};

// Blocks until Kalvor replies, the call times out, or the bus reports an error. The error's name
// sorts the answer into a kind, and the error's message becomes its text.
BusAnswer callKalvor(const char* method, const QList<QVariant>& arguments = {}) {
    BusAnswer answer;
    // Checked first, so that a missing address is reported in words instead of as a failed
    // connection.
    if (!platform::sessionBusExpected()) {
        answer.text = QStringLiteral("no session bus is named (DBUS_SESSION_BUS_ADDRESS is not set)");
        return answer;
    }
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        answer.text = connection.lastError().message();
        return answer;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(bus::kService), QLatin1String(bus::kPath),
                                                       QLatin1String(bus::kInterface), QLatin1String(method));
    call.setArguments(arguments);
    // Kalvor answers between two events; a message box on screen does not hold it up.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 20000);
    // Anything other than a method return is an error message.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        answer.kind = BusAnswer::Kind::Answered;
        answer.values = reply.arguments();
        return answer;
    }
    answer.text = reply.errorMessage();
    const QString name = reply.errorName();
    // Kalvor's own refusal and file-failure names map to Refused and Failed. Any other error name,
    // a timeout included, also counts as Failed.
    if (name == QLatin1String(bus::kRefused))
        answer.kind = BusAnswer::Kind::Refused;
    else if (name == QLatin1String(bus::kFileFailed))
        answer.kind = BusAnswer::Kind::Failed;
    else if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
             name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        answer.text = QStringLiteral("no Kalvor answers on the session bus");
    else
        answer.kind = BusAnswer::Kind::Failed;
    return answer;
}

// Whether a Kalvor (or another command, for a moment) holds the data folder's lock. Never waits.
bool lockHeld(const std::filesystem::path& folder) {
    // Acquired and Failed both count as not held, so a failure to probe the lock leads to reading
    // the file.
    platform::SingleInstance probe(folder);
    return probe.acquire() == platform::SingleInstance::Outcome::HeldByAnother;
}

// ------------------------------------------------------------------------------------------------
// The commands.

struct Request {
    // The first word, as given; readRequest does not check it against the known commands.
    std::string command;
    bool json = false;
    std::vector<std::string> addArguments;
    // 0 means no record number was given; readRequest rejects 0 as a number.
    int number = 0;
    // Left empty when --description is absent, which is distinct from an empty description.
    std::optional<std::string> description;
    // Records export's target file name.
    std::string file; // export's target; standard output when empty
};

// Each message goes on its own "kalvor: " line, so several can pile up in err.
int refuse(ScriptEnvironment& environment, const std::string& why) {
    environment.err += "kalvor: " + why + "\n";
    return Refused;
}

// Same line format as refuse, but returns Failed.
int fail(ScriptEnvironment& environment, const std::string& why) {
    environment.err += "kalvor: " + why + "\n";
    return Failed;
}

// Expects at least one word, since it reads words.front() unchecked. Any word that fits no rule
// for the command refuses the whole request.
std::optional<Request> readRequest(const std::vector<std::string>& words, ScriptEnvironment& environment) {
    Request request;
    request.command = words.front();
    const auto unknown = [&](const std::string& word) {
        refuse(environment, "unknown argument for " + request.command + ": '" + word + "'");
        return std::nullopt;
    };
    // add's words are passed on untouched, options included, for addFromArguments to parse later.
    if (request.command == "add") {
        request.addArguments.assign(words.begin() + 1, words.end());
        return request;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--json" && isOneOf(request.command, {"list", "next"})) {
            request.json = true;
        } else if (word == "--ics" && request.command == "export") {
        } else if (request.command == "export" && request.file.empty() && (word == "-" || word.rfind("-", 0) != 0)) {
            request.file = word == "-" ? "" : word;
        } else if (request.command == "remove" && word == "--description" && i + 1 < words.size()) {
            request.description = words[++i];
        } else if (request.command == "remove" && request.number == 0 &&
                   word.find_first_not_of("0123456789") == std::string::npos && word.size() < 7) {
            request.number = std::stoi(word);
            // "0" or "000" parse to 0, which would read as no number given, so they are refused.
            if (request.number == 0)
                return unknown(word);
        } else {
            return unknown(word);
        }
    }
    // A remove with only --description, or with nothing, ends here.
    if (request.command == "remove" && request.number == 0) {
        refuse(environment, "remove needs the record number of the event, as \"kalvor list\" shows it");
        return std::nullopt;
    }
    return request;
}

// An empty file name means standard output.
int writeExport(ScriptEnvironment& environment, const Request& request, const std::string& calendar) {
    if (request.file.empty()) {
        environment.out += calendar;
        return Done;
    }
    // The events are the user's own: a new file is readable by its owner alone.
    QFile file(QString::fromStdString(request.file));
    // Opening asks for owner-only read and write permission. A short write counts as a failure,
    // just as a failed open does.
    bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        file.write(calendar.data(), static_cast<qint64>(calendar.size())) == static_cast<qint64>(calendar.size());
    file.close(); // flushes: a disk that fills up shows here
    // The error is checked after close, so a failed flush also fails the export.
    written = written && file.error() == QFileDevice::NoError;
    if (!written)
        return fail(environment, "cannot write " + request.file + ": " + file.errorString().toStdString());
    return Done;
}

// UTC to the second, with literal T and Z; icalendar takes it as the export's stamp.
std::string utcStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
}

// What list, next and export answer, from the running Kalvor or else from the file.
int read(ScriptEnvironment& environment, const Request& request) {
    // Stays empty when nobody answered over the bus, which sends the command on to the file.
    std::optional<std::string> answer; // JSON, or the calendar
    if (lockHeld(environment.dataFolder)) {
        // list and next pick their own methods; every other command here asks for Export.
        const char* method = request.command == "list" ? "List" : request.command == "next" ? "Next" : "Export";
        const BusAnswer reply = callKalvor(method);
        if (reply.kind == BusAnswer::Kind::Answered && !reply.values.isEmpty())
            answer = reply.values.front().toString().toStdString();
        else if (reply.kind != BusAnswer::Kind::Unreachable)
            return fail(environment, reply.text.toStdString());
        // Unreachable: the file is read as it is, which needs no lock.
    }
    // A FileError from reading the event file turns into a Failed status with its text.
    try {
        if (!answer) {
            EventFile file(environment.dataFolder);
            if (request.command == "list") {
                answer = eventsJson(numberedEvents(file));
            } else if (request.command == "next") {
                const std::optional<NumberedEvent> next = nextEvent(file);
                // "null" stands for no next event, the same text a JSON null from Kalvor carries.
                answer = next ? eventJson(*next) : "null";
            } else {
                answer = icalendar(numberedEvents(file), utcStamp());
            }
        }
    } catch (const FileError& e) {
        return fail(environment, e.what());
    }
    // The calendar is written as it is, with no --json handling.
    if (request.command == "export")
        return writeExport(environment, request, *answer);
    // With no next event the status is NoneFound, in either output form.
    if (request.command == "next" && *answer == "null") {
        environment.out += request.json ? "null\n" : "No Events\n";
        return NoneFound;
    }
    if (request.json)
        environment.out += *answer + "\n";
    else
        environment.out += request.command == "list" ? listText(*answer) : nextText(*answer);
    return Done;
}

// add and remove: through the running Kalvor, or on the file under the lock.
int change(ScriptEnvironment& environment, const Request& request) {
    // The lock object lives until return, so the store below is changed while this process holds
    // it.
    platform::SingleInstance lock(environment.dataFolder);
    platform::SingleInstance::Outcome outcome = lock.acquire();
    if (outcome == platform::SingleInstance::Outcome::HeldByAnother) {
        QList<QVariant> arguments;
        if (request.command == "add") {
            QStringList words;
            for (const std::string& word : request.addArguments)
                words << QString::fromStdString(word);
            // add sends all its words as one string list for Kalvor to parse.
            arguments << words;
        } else {
            // An absent description travels as an empty string.
            arguments << request.number << QString::fromStdString(request.description.value_or(""));
        }
        const BusAnswer reply = callKalvor(request.command == "add" ? "Add" : "Remove", arguments);
        switch (reply.kind) {
        case BusAnswer::Kind::Answered:
            // Kalvor's first reply value is the new record number.
            if (request.command == "add" && !reply.values.isEmpty())
                environment.out += std::to_string(reply.values.front().toInt()) + "\n";
            return Done;
        case BusAnswer::Kind::Refused:
            return refuse(environment, reply.text.toStdString());
        case BusAnswer::Kind::Failed:
            return fail(environment, reply.text.toStdString());
        case BusAnswer::Kind::Unreachable:
            // Another command may hold the lock for a moment; a Kalvor holds it for good.
            outcome = lock.acquire(std::chrono::milliseconds(2000));
            // If the lock is still held after the wait, this is taken to be a Kalvor. Otherwise
            // control falls through to the file, with the lock now this process's or the outcome
            // Failed.
            if (outcome == platform::SingleInstance::Outcome::HeldByAnother)
                return fail(environment, "Kalvor is running (it holds the lock on " + environment.dataFolder.string() +
                                             ") but cannot be reached: " + reply.text.toStdString() +
                                             ". Nothing was changed.");
            break;
        }
    }
    // Catches a failed first attempt as well as a failed retry after an unreachable Kalvor.
    if (outcome == platform::SingleInstance::Outcome::Failed)
        return fail(environment, lock.failure() + " Nothing was changed.");
    try {
        EventStore store(environment.dataFolder);
        store.load();
        // Notices from loading are reported on err but do not stop the change.
        for (const std::string& notice : store.takeNotices())
            environment.err += "kalvor: " + notice + "\n";
        // An action the last run may have carried out is settled by Kalvor at its next start (moved
        // on, not carried out again); a change stored now would take those notes with it.
        if (const auto interrupted = store.takeInterruptedActions(); !interrupted.empty())
            return fail(environment, "Kalvor's last run ended while it was carrying out \"" +
                                         fieldText(interrupted.front().description) +
                                         "\". Start Kalvor once, so that it settles that event without carrying it "
                                         "out again. Nothing was changed.");
        // A new event with no WHEN takes the environment clock's current time; its record number
        // is printed.
        if (request.command == "add")
            environment.out +=
                std::to_string(addFromArguments(store, request.addArguments, environment.clock->now())) + "\n";
        else
            removeRecord(store, request.number, request.description);
    } catch (const Refusal& e) {
        return refuse(environment, e.what());
    } catch (const FileError& e) {
        return fail(environment, std::string(e.what()) + " Nothing was changed.");
    }
    return Done;
}

// Returns StartKalvor when nobody holds the lock, leaving the caller to start Kalvor. Any answer
// from the bus other than a reply fails.
int show(ScriptEnvironment& environment) {
    if (!lockHeld(environment.dataFolder))
        return StartKalvor;
    const BusAnswer reply = callKalvor("Show");
    if (reply.kind == BusAnswer::Kind::Answered)
        return Done;
    return fail(environment, "Kalvor is running but cannot be reached: " + reply.text.toStdString());
}

} // namespace

// The caller uses this to decide whether the words belong here at all.
bool isScriptCommand(const std::string& word) {
    return isOneOf(word, {"list", "next", "add", "remove", "export", "show"});
}

// Help is given only when exactly one word follows the command. Otherwise parsing comes first, and
// a refused parse returns Refused with its message already in err.
int runScriptCommand(const std::vector<std::string>& words, ScriptEnvironment& environment) {
    if (words.size() == 2 && (words[1] == "--help" || words[1] == "-h")) {
        environment.out += kScriptUsage;
        return Done;
    }
    const std::optional<Request> request = readRequest(words, environment);
    if (!request)
        return Refused;
    // show, then add and remove, and whatever is left goes to read.
    if (request->command == "show")
        return show(environment);
    if (isOneOf(request->command, {"add", "remove"}))
        return change(environment, *request);
    return read(environment, *request);
}

} // namespace kalvor::cli
