/*
 * For the Minimized and Maximized styles, polls the window manager's client list every 100 ms
 * until a window of the started program appears. It then sends one client message to the root
 * window, asking to iconify or maximize that window, and stops. After 15 seconds without a match
 * it gives up. A window is judged to be the program's by its _NET_WM_PID, traced up the process
 * tree through /proc. A window naming no process counts when it is absent from the list taken at
 * the start and carries the program's command. The poll timer is parented to the application, and
 * the elapsed timer is deleted when polling ends.
 */
#include "platform/windowstyle.h"

#include "engine/programstarter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kalvor::platform {

namespace {

constexpr int kPollMilliseconds = 100;
constexpr int kGiveUpMilliseconds = 15000;
constexpr std::uint32_t kIconicState = 3; // ICCCM WM_STATE
// The EWMH _NET_WM_STATE action for adding a state, and the source indication of a normal
// application.
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // only_if_exists is 0, so the server creates the atom if it lacks it; a failed reply gives
    // XCB_ATOM_NONE.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A 32-bit list property of a window.
std::vector<std::uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // Reads up to 4096 32-bit units without deleting the property; no reply, or any format other
    // than 32, gives an empty list.
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length comes in bytes, hence the division by four.
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// A window's command line (WM_COMMAND: its words, each ended by a zero byte); empty when it names none.
QList<QByteArray> command(xcb_connection_t* c, xcb_window_t window) {
    const auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_COMMAND, XCB_ATOM_STRING, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || reply->format != 8)
        return {};
    const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    // The final terminator leaves an empty last word; only the first word is used.
    return bytes.split('\0');
}

// The parent of a process, from /proc; 0 when unknown.
qint64 parentOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The parent is the second field after the name: "42 (my prog) S 17 ..." gives 17.
    const qsizetype end = text.lastIndexOf(')'); // the command name may hold blanks
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// Whether `pid` is `ancestor` or was started by it, a few generations deep (a shell script).
bool descendsFrom(qint64 pid, qint64 ancestor) {
    // Stops after eight steps, at init (1), or when the parent is unknown (0), so init is never
    // counted as an ancestor.
    for (int depth = 0; depth < 8 && pid > 1; ++depth, pid = parentOf(pid))
        if (pid == ancestor)
            return true;
    return false;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data) {
    // A 32-bit client message sent to the root with the substructure masks, the form in which EWMH
    // and ICCCM address requests to the window manager; it is flushed so that it leaves at once.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::size_t i = 0;
    for (const std::uint32_t d : data)
        event.data.data32[i++] = d;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

void applyWindowStyleLater(qint64 pid, const QString& program, int windowStyle) {
    // The normal style, or any other value, needs nothing done.
    const auto style = static_cast<WindowStyle>(windowStyle);
    if (style != WindowStyle::Minimized && style != WindowStyle::Maximized)
        return;
    // Without a Qt GUI application on X11 there is no connection, and nothing is done.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t clientLeader = atom(c, "WM_CLIENT_LEADER");
    // The windows there were before the program started are not its own.
    const std::vector<std::uint32_t> before = property(c, root, clientList, XCB_ATOM_WINDOW);
    // Only file names are compared, so a command given with or without a folder still matches.
    const QByteArray programName = QFileInfo(program).fileName().toLocal8Bit();
    // Whether a window is the program's: by the process it names, or, naming none, by being new and
    // having the program's command where it tells one.
    auto isProgramsWindow = [=](std::uint32_t window) {
        const auto owner = property(c, window, wmPid, XCB_ATOM_CARDINAL);
        // A window that names a process is decided by that process alone, whether the window is
        // new or not.
        if (!owner.empty())
            return descendsFrom(owner.front(), pid);
        if (std::find(before.begin(), before.end(), window) != before.end())
            return false;
        QList<QByteArray> words = command(c, window);
        // The command may be set only on the client leader, so that window is asked next.
        if (words.isEmpty())
            if (const auto leader = property(c, window, clientLeader, XCB_ATOM_WINDOW); !leader.empty())
                words = command(c, leader.front());
        // A new window that names neither a process nor a command is taken as the program's.
        return words.isEmpty() ||
               QFileInfo(QString::fromLocal8Bit(words.first())).fileName().toLocal8Bit() == programName;
    };

    // Looks at the window manager's list of windows at each step until one belongs to the program.
    auto* poll = new QTimer(qGuiApp);
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (const std::uint32_t window : property(c, root, clientList, XCB_ATOM_WINDOW)) {
            if (!isProgramsWindow(window))
                continue;
            if (style == WindowStyle::Maximized)
                sendToRoot(c, root, window, atom(c, "_NET_WM_STATE"),
                           {kNetWmStateAdd, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                            atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), kSourceApplication, 0});
            else
                sendToRoot(c, root, window, atom(c, "WM_CHANGE_STATE"), {kIconicState, 0, 0, 0, 0});
            // An invalid elapsed timer marks success, so the check below stops polling in this
            // same step.
            elapsed->invalidate();
            break;
        }
        // Ends polling after a match or after the give-up time; the lambda deletes the elapsed
        // timer, since it has no parent.
        if (!elapsed->isValid() || elapsed->elapsed() > kGiveUpMilliseconds) {
            poll->stop();
            poll->deleteLater();
            delete elapsed;
        }
    });
    poll->start(kPollMilliseconds);
}

} // namespace kalvor::platform
