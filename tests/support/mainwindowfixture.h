/*
 * Builds the real main window over a temporary data folder, with a fake clock fixed at kNow, a
 * fake program starter, a recording mail system and message dialogs in test mode. seed() writes
 * events straight into the event file, before start() creates and loads the window. The accessors
 * find widgets by object name to read the list, status text, tray icon and timer. TestForm1
 * records each editor request and opens the real editor only when realEditor is set; whenModal
 * lets a test act on that editor.
 */
#pragma once

// A main window on the offscreen platform over a temporary data folder, with a fake clock and
// message boxes recorded: the ground the GUI tests stand on.

#include "engine/eventfile.h"
#include "engine/recurrence.h"
#include "mainwindow/eventlist.h"
#include "mainwindow/form1.h"
#include "platform/messagedialog.h"
#include "support/fakehost.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace kalvor_test {

using namespace kalvor;
using platform::MessageDialog;

// Runs `act` on the modal dialog once one is open.
inline void whenModal(std::function<void(QWidget*)> act) {
    // The timer has no parent and deletes itself once a modal widget appears. Until then it polls
    // every 5 ms.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            // The timer is stopped before act runs, so a dialog that act itself opens is not
            // handled a second time.
            act(modal);
        }
    });
    poll->start(5);
}

// A fixed now, so seeded events always fall on the next day, March 5.
const CivilDateTime kNow{{2026, 3, 4}, 10, 15, 30};

// The main window with its editor recorded, and opened only when a test asks for it.
class TestForm1 : public Form1 {
public:
    using Form1::Form1;
    struct EditorCall {
        bool adding;
        std::optional<eventrec> record;
        std::string status;
    };
    std::vector<EditorCall> editorCalls;
    bool realEditor = false;

protected:
    void runEditor(bool adding, const std::optional<eventrec>& record, std::optional<EventId> id) override {
        // Records the status text at the moment the editor is asked for, before any real editor
        // can change it.
        editorCalls.push_back({adding, record, statusText()});
        if (realEditor)
            Form1::runEditor(adding, record, id);
    }
};

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() {
        // Set before any window exists, so dialogs shown during the test run in test mode.
        MessageDialog::setTestMode(true);
        clock.time = civilToSeconds(kNow);
        // Both seed() and start() use this folder, and they need it to exist.
        std::filesystem::create_directory(dir.path() / "data");
    }
    ~MainWindowFixture() override { MessageDialog::takeShown(); }

    // Stores daily events due tomorrow at 9:00, 9:01, ... in file order.
    void seed(std::initializer_list<const char*> names) {
        EventFile file(dir.path() / "data");
        int minute = 0;
        for (const char* name : names) {
            eventrec r;
            assignText(r.desc, name);
            assignText(r.txt, name);
            r.rep = Days;
            r.occ = 1;
            r.action = DisplayMessage;
            // minute++ gives 9:00, 9:01 and so on, in the order the names are given.
            r.when = *civilToOle({{2026, 3, 5}, 9, minute++, 0});
            // Records are numbered from 1, so count() + 1 appends after the last one.
            file.write(file.count() + 1, r);
        }
    }

    // locale, splashMilliseconds and the tray flag are read only here, so tests set them before
    // calling start. A second call replaces the form.
    TestForm1& start(bool trayAvailable = true) {
        Form1::Setup setup;
        setup.dataFolder = dir.path() / "data";
        setup.placementFile = placementPath();
        setup.clock = &clock;
        setup.programs = &starter;
        setup.mail = &mail;
        setup.trayAvailable = [trayAvailable] { return trayAvailable; };
        setup.splashMilliseconds = splashMilliseconds;
        setup.locale = locale;
        // Quitting only counts, so the test process keeps running.
        setup.quit = [this] { ++quits; };
        form = std::make_unique<TestForm1>(setup);
        form->load();
        return *form;
    }

    QString placementPath() const { return QString::fromStdString((dir.path() / "Kalvor.ini").string()); }
    // Widgets are found by object name. A missing one gives null, and callers dereference it.
    EventList* list() const { return form->findChild<EventList*>(QStringLiteral("List1")); }
    // The event file as it is on the disk.
    EventFile storedFile() const { return EventFile(dir.path() / "data"); }
    QString status() const { return form->findChild<QLabel*>(QStringLiteral("statPanel1"))->text(); }
    QSystemTrayIcon* tray() const { return form->findChild<QSystemTrayIcon*>(QStringLiteral("Tray")); }
    QTimer* timer() const { return form->findChild<QTimer*>(QStringLiteral("Timer1")); }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out.push_back(list()->keyOf(list()->topLevelItem(i)).toStdString());
        return out;
    }
    std::vector<std::string> descriptions() const {
        std::vector<std::string> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out.push_back(list()->topLevelItem(i)->text(0).toStdString());
        return out;
    }
    std::vector<std::string> storedDescriptions() {
        std::vector<std::string> out;
        // Returning true keeps the walk going over every record.
        EventFile(dir.path() / "data").forEach([&](int, const eventrec& r) {
            out.push_back(trimmedText(r.desc));
            return true;
        });
        return out;
    }
    void select(int row) { list()->setCurrentItem(list()->topLevelItem(row)); }

    TempDir dir;
    QLocale locale{QLocale::English, QLocale::UnitedStates};
    int splashMilliseconds = 0;
    FakeClock clock;
    FakeStarter starter;
    RecordingMail mail;
    std::unique_ptr<TestForm1> form;
    int quits = 0;
};

} // namespace kalvor_test
