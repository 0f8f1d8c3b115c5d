/*
 * Drives the main window, Form1, through the test fixture: events are seeded into the data file,
 * the window is started, and its list, status line, tray icon and scheduler timer are read back.
 * Keys, toolbar actions, tray clicks and script calls all act on the same event store, so tests
 * check both what the window shows and what the file holds. Placement is kept in a profile file in
 * twips and converted with toPixels. Message boxes are collected through MessageDialog::takeShown
 * and answered through setNextAnswer, so their titles and answers can be checked without a user.
 */
#include "support/mainwindowfixture.h"

#include "engine/displaytext.h"
#include "engine/listkey.h"
#include "engine/recurrence.h"
#include "mainwindow/keycode.h"
#include "platform/eventservice.h"
#include "platform/profilefile.h"
#include "platform/twips.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kalvor;
using platform::MessageDialog;
using platform::toPixels;

using Form1Test = kalvor_test::MainWindowFixture;
using kalvor_test::whenModal;

// Keys L1, L2 and L3 follow the file positions. The list shows each event's own time, while the
// status line names the next one and the tray tooltip repeats it; with events present, the timer
// ticks every 10 seconds.
TEST_F(Form1Test, StartsWithTheEventsInFileOrderAndTheNextOneShown) {
    seed({"first", "second", "third"});
    start();
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2", "L3"}));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(list()->topLevelItem(1)->text(1), QStringLiteral("3/5/26 9:01 AM"));
    EXPECT_EQ(status(), QStringLiteral("Next Event: 3/5/26 9:00 AM"));
    EXPECT_EQ(tray()->toolTip(), status());
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 10000);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kalvor!"));
}

// With nothing to wait for, the timer is left stopped.
TEST_F(Form1Test, AnEmptyFileShowsNoEvents) {
    start();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(status(), QStringLiteral("No Events"));
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(Form1Test, PlacementComesFromTheProfileOrItsDefaults) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected rectangles are absolute coordinates, so the available screen area must start at
    // the origin.
    ASSERT_EQ(screen.topLeft(), QPoint(0, 0));
    // Stored values are twips; here 3000 twips give 200 pixels. Without a file the window sits at
    // 80, 39 and is 388 by 250 pixels, while SubLeft and SubTop default to 1200 and 585. As the
    // cases show, Top "12px" ends as 1 pixel, letters alone give 0, SubLeft 99999 is cut to 32767,
    // and a size below the least one falls back to the default size.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;
        QRect geometry; // pixels
        int subleft, subtop;
    };
    const Case cases[] = {
        {"no file", {}, QRect(80, 39, 388, 250), 1200, 585},
        {"stored",
         {{"Left", "3000"},
          {"Top", "1500"},
          {"Height", "6000"},
          {"Width", "9000"},
          {"SubLeft", "450"},
          {"SubTop", "-300"}},
         QRect(200, 100, 600, 400),
         450,
         -300},
        {"letters and out of range",
         {{"Left", "abc"}, {"Top", "12px"}, {"SubLeft", "99999"}, {"SubTop", "x"}},
         QRect(0, 1, 388, 250),
         32767,
         0},
        {"too small", {{"Height", "100"}, {"Width", "200"}}, QRect(80, 39, 388, 250), 1200, 585},
        // Off the screen, partly or wholly, or larger than it: moved and shrunk to lie wholly on it.
        {"right of the screen, above it",
         {{"Left", "99999"}, {"Top", "-5000"}, {"Width", "9000"}, {"Height", "6000"}},
         QRect(screen.right() + 1 - 600, 0, 600, 400),
         1200,
         585},
        {"left of the screen, below it",
         {{"Left", "-20000"}, {"Top", "99999"}},
         QRect(0, screen.bottom() + 1 - 250, 388, 250),
         1200,
         585},
        {"partly off", {{"Left", "-3000"}, {"Top", "6000"}}, QRect(0, 400, 388, 250), 1200, 585},
        {"larger than the screen",
         {{"Left", "300"}, {"Top", "300"}, {"Width", "19350"}, {"Height", "15120"}},
         screen,
         1200,
         585},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no profile, writes only its own keys, and starts a new window that
        // reads them.
        QFile::remove(placementPath());
        const platform::ProfileFile profile(placementPath());
        for (const auto& [key, value] : c.stored)
            profile.writeString(QStringLiteral("Kalvor"), QLatin1String(key), QLatin1String(value));
        start();
        EXPECT_EQ(form->frameGeometry(), c.geometry);
        EXPECT_EQ(form->subleft, c.subleft);
        EXPECT_EQ(form->subtop, c.subtop);
    }
}

TEST_F(Form1Test, TheLayoutFollowsTheWindowSize) {
    start();
    QHeaderView* header = list()->header();
    // The border around the client area, used to turn wanted outer sizes into resize() arguments.
    const QSize frame = form->frameGeometry().size() - form->size();
    form->resize(100, 100); // snaps back to the least outer size
    // The least outer size is 5820 by 3750 twips, the same as the default. The list keeps margins
    // of 320 twips across and 1500 twips down.
    EXPECT_EQ(form->frameGeometry().size(), QSize(toPixels(5820), toPixels(3750)));
    EXPECT_EQ(list()->size(), QSize(toPixels(5500), toPixels(2250)));

    // A user-set width for the second column does not survive the next resize. It is set back to
    // 1400 twips, and the first column takes the window width less 2580 twips.
    header->resizeSection(1, 20);
    form->resize(QSize(600, 400) - frame);
    EXPECT_EQ(list()->size(), QSize(600 - toPixels(320), 400 - toPixels(1500)));
    EXPECT_EQ(header->sectionSize(0), 600 - toPixels(2580));
    EXPECT_EQ(header->sectionSize(1), toPixels(1400));
}

TEST_F(Form1Test, TheDispatcherChoosesTheCommandByKey) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    };
    // Q and F1 lead to no command. The checks below expect each effect only for its own command,
    // so a key that triggered two commands would fail.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, "minimize"}, {Qt::Key_M, Qt::NoModifier, "minimize"},
        {Qt::Key_Return, Qt::NoModifier, "edit"},     {Qt::Key_E, Qt::ControlModifier, "edit"},
        {Qt::Key_Delete, Qt::NoModifier, "remove"},   {Qt::Key_R, Qt::ShiftModifier, "remove"},
        {Qt::Key_Insert, Qt::NoModifier, "add"},      {Qt::Key_A, Qt::ControlModifier, "add"},
        {Qt::Key_A, Qt::ShiftModifier, "add"},        {Qt::Key_X, Qt::NoModifier, "exit"},
        {Qt::Key_Q, Qt::NoModifier, "nothing"},       {Qt::Key_F1, Qt::NoModifier, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + QKeySequence(c.key).toString().toStdString());
        // Removing the profile and the data file makes every case start from the same two events
        // and the default placement.
        QFile::remove(placementPath());
        std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
        seed({"a", "b"});
        start();
        select(0);
        QTest::keyClick(list(), c.key, c.modifiers);
        const std::string command = c.command;
        EXPECT_EQ(!form->isVisible(), command == "minimize");
        EXPECT_EQ(form->editorCalls.size(), command == "edit" || command == "add" ? 1u : 0u);
        if (!form->editorCalls.empty()) {
            EXPECT_EQ(form->editorCalls[0].adding, command == "add");
            // Add opens the editor with no record and the Add Event status; edit opens it with the
            // selected record.
            EXPECT_EQ(form->editorCalls[0].status, command == "add" ? "Add Event" : "Edit Event");
            EXPECT_EQ(form->editorCalls[0].record.has_value(), command == "edit");
        }
        EXPECT_EQ(storedDescriptions().size(), command == "remove" ? 1u : 2u);
        const auto shown = MessageDialog::takeShown();
        ASSERT_EQ(shown.size(), command == "exit" ? 1u : 0u);
        if (command == "exit") {
            EXPECT_EQ(shown[0].title, QStringLiteral("ShutDown Kalvor?"));
            EXPECT_EQ(shown[0].style, 292);
            EXPECT_EQ(shown[0].text, Form1::closeQuestion());
        }
    }
}

TEST_F(Form1Test, ToolbarButtonsAndTheDoubleClickGoThroughTheDispatcher) {
    seed({"a", "b", "c"});
    start();
    // Toolbar buttons are found as actions by object name and triggered as a click would.
    const auto click = [&](const char* key) { form->findChild<QAction*>(QLatin1String(key))->trigger(); };
    const QStringList captions = {QStringLiteral("Add"),   QStringLiteral("Edit"),     QStringLiteral("Remove "),
                                  QStringLiteral("aBout"), QStringLiteral("Minimize"), QStringLiteral("eXit")};
    int i = 0;
    for (const char* key : {"add", "edit", "remove", "about", "minimize", "exit"})
        EXPECT_EQ(form->findChild<QAction*>(QLatin1String(key))->text(), captions[i++]);

    // Add is the first editor call, the edit of selected item b the second, and the double click
    // on c the third; the last two carry the selected record.
    click("add");
    select(1);
    click("edit");
    ASSERT_EQ(form->editorCalls.size(), 2u);
    EXPECT_EQ(trimmedText(form->editorCalls[1].record->desc), "b");

    select(2);
    emit list()->itemDoubleClicked(list()->topLevelItem(2), 0);
    ASSERT_EQ(form->editorCalls.size(), 3u);
    EXPECT_EQ(trimmedText(form->editorCalls[2].record->desc), "c");

    select(0);
    click("remove");
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"b", "c"}));

    // Exit only asks, leaving one recorded message box, so the window is still there for Minimize
    // to hide.
    click("exit");
    EXPECT_EQ(MessageDialog::takeShown().size(), 1u);
    click("minimize");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Form1Test, EditAndRemoveNeedASelectedEvent) {
    seed({"a"});
    start();
    list()->clearSelection();
    list()->setCurrentItem(nullptr);
    // 13 and 46 are the Return and Delete key codes. With nothing selected neither edits nor
    // removes, though the status line still reads Edit Event.
    form->listKeyDown(13);
    form->listKeyDown(46);
    EXPECT_TRUE(form->editorCalls.empty());
    EXPECT_EQ(status(), QStringLiteral("Edit Event"));
    EXPECT_EQ(storedDescriptions().size(), 1u);
}

TEST_F(Form1Test, RemovingReKeysTheLaterItems) {
    seed({"a", "b", "c", "d"});
    start();
    // Marking the last item's time column shows that removal shifts the later items instead of
    // rebuilding them. The mark follows d to index 2, while the keys are renumbered L1 to L3.
    list()->topLevelItem(3)->setText(1, QStringLiteral("kept"));
    select(1);
    form->listKeyDown(46);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2", "L3"}));
    EXPECT_EQ(list()->topLevelItem(2)->text(1), QStringLiteral("kept"));

    select(2);
    // Key code 82 also removes the selected item, here the third.
    form->listKeyDown(82);
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2"}));
    // Removing the rest empties the list, which sets the status to No Events and stops the timer.
    for (int n = 0; n < 2; ++n) {
        select(0);
        form->listKeyDown(46);
    }
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(status(), QStringLiteral("No Events"));
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(Form1Test, TheCloseQuestionDecidesAndTheSessionEndDoesNotAsk) {
    struct Case {
        const char* what;
        int mode;
        std::optional<MessageAnswer> answer;
        bool asks;
        bool closes;
    };
    // Both user and program closes ask, and only Yes closes; with no answer set, the default
    // button keeps the window open. A session end closes without asking.
    const Case cases[] = {
        {"close box, No", Form1::UserClose, MessageAnswer::No, true, false},
        {"close box, default button", Form1::UserClose, std::nullopt, true, false},
        {"Exit, Yes", Form1::ProgramClose, MessageAnswer::Yes, true, true},
        {"session end", Form1::SessionEnd, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(placementPath());
        std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
        seed({"a"});
        start();
        // Moving to 3000, 1500 twips and setting SubLeft lets a saved profile be told apart from
        // the defaults.
        form->move(toPixels(3000), toPixels(1500));
        form->subleft = 150;
        if (c.answer)
            MessageDialog::setNextAnswer(*c.answer);
        // queryUnload returns whether the window may close. Only a close saves the placement, ends
        // the program once and stops the timer.
        EXPECT_EQ(form->queryUnload(c.mode), c.closes);
        EXPECT_EQ(MessageDialog::takeShown().size(), c.asks ? 1u : 0u);
        EXPECT_EQ(QFile::exists(placementPath()), c.closes);
        EXPECT_EQ(quits, c.closes ? 1 : 0);
        quits = 0;
        EXPECT_EQ(timer()->isActive(), !c.closes);
        if (c.closes) {
            const platform::ProfileFile profile(placementPath());
            // Position and SubLeft come from the settings above, while size and SubTop keep their
            // defaults, all written in twips.
            const std::pair<const char*, const char*> expected[] = {{"Left", "3000"},   {"Top", "1500"},
                                                                    {"Height", "3750"}, {"Width", "5820"},
                                                                    {"SubLeft", "150"}, {"SubTop", "585"}};
            for (const auto& [key, value] : expected)
                EXPECT_EQ(profile.readString(QStringLiteral("Kalvor"), QLatin1String(key)), QLatin1String(value))
                    << key;
        }
    }
}

TEST_F(Form1Test, TheTrayIconBringsTheWindowBack) {
    seed({"one"});
    start();
    // 27 is the Escape code, which hides the window and shows the tray icon.
    form->listKeyDown(27);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray()->isVisible());

    form->trayMouse(3); // the middle button does nothing
    EXPECT_FALSE(form->isVisible());

    // Button 1 restores the window and removes the tray icon.
    form->trayMouse(1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(tray()->isVisible());

    auto* menu = form->findChild<QMenu*>(QStringLiteral("rtclk"));
    // Button 2 pops up the rtclk menu, whose first entry restores the window and whose second asks
    // before quitting.
    form->trayMouse(2);
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    form->listKeyDown(27);
    form->findChild<QAction*>(QStringLiteral("rtclk1"))->trigger();
    EXPECT_TRUE(form->isVisible());

    form->findChild<QAction*>(QStringLiteral("rtclk2"))->trigger(); // Quit asks first; No keeps it running
    const auto shown = MessageDialog::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("ShutDown Kalvor?"));
    // Still running: nothing ended, the next event is waited for, nothing was saved.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(form->scheduler().state(), Scheduler::State::Idle);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_FALSE(QFile::exists(placementPath()));
}

TEST_F(Form1Test, TheMinimizeBoxHidesIntoTheTrayOrMinimizesWithoutOne) {
    for (const bool trayAvailable : {true, false}) {
        SCOPED_TRACE(trayAvailable ? "with a tray" : "without a tray");
        // The argument says whether a system tray is available to the window being started.
        start(trayAvailable);
        // Minimizing through the window state hides the window into the tray when there is one;
        // without a tray it stays minimized.
        form->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        EXPECT_EQ(form->isVisible(), !trayAvailable);
        if (trayAvailable) { // and it comes back normal
            form->trayMouse(1);
            EXPECT_EQ(form->windowState(), Qt::WindowNoState);
        } else {
            EXPECT_TRUE(form->isMinimized());
        }

        form->showNormal();
        // Key code 77 follows the same rule as the minimize box.
        form->listKeyDown(77);
        EXPECT_EQ(form->isVisible(), !trayAvailable);
        EXPECT_EQ(tray()->isVisible(), trayAvailable);
    }
    // A maximized window minimized goes into the tray and comes back normal.
    start();
    form->showMaximized();
    form->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    form->trayMouse(1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    // Hidden with Esc it keeps its state: a maximized window comes back maximized.
    form->showMaximized();
    form->listKeyDown(27);
    form->trayMouse(1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowState(), Qt::WindowMaximized);
}

TEST_F(Form1Test, AboutShowsTheBoxWithItsOkButtonUntilOkIsPressed) {
    start();
    QString seen;
    bool okVisible = false;
    bool stillOpenAfterEscape = false;
    // whenModal runs the callback once the box is modal. Escape is pressed first and must leave
    // the box open; the click on OK then closes it, ending the modal run started by key code 66.
    whenModal([&](QWidget* box) {
        seen = box->objectName();
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("ok"));
        okVisible = ok->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
        stillOpenAfterEscape = QApplication::activeModalWidget() == box;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    form->listKeyDown(66);
    // The About box is a Form3 widget, the same class the splash is found by below.
    EXPECT_EQ(seen, QStringLiteral("Form3"));
    EXPECT_TRUE(okVisible);
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Form1Test, AnUnreadableEventFileIsReportedAndKalvorKeepsRunning) {
    std::filesystem::create_directory(dir.path() / "data" / "KALVOR.DAT"); // a folder where the file should be
    start();
    const auto shown = MessageDialog::takeShown();
    ASSERT_EQ(shown.size(), 1u); // by the first scan; the list says nothing of its own
    for (const auto& box : shown) {
        EXPECT_EQ(box.title, QStringLiteral("Kalvor Error!"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("KALVOR.DAT"))) << box.text.toStdString();
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(timer()->isActive()); // and tries again later
    // The retry interval is 60 seconds, against the 10 seconds used while events are listed.
    EXPECT_EQ(timer()->interval(), 60000);

    // Once the folder is gone and an event is seeded, a single scheduler tick reads the file again
    // and refills both the status line and the list.
    std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
    seed({"back"});
    form->scheduler().tick(); // the tick a minute later
    EXPECT_EQ(status(), QStringLiteral("Next Event: 3/5/26 9:00 AM"));
    // The list mirrors the file again, so the event can be edited and removed.
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("back"));
}

TEST_F(Form1Test, ClosingTheSplashEarlyChangesNothingElse) {
    seed({"one"});
    // A 1 ms splash keeps the test short. loaded comes after start() returns, so the spy set up
    // afterwards still sees it.
    splashMilliseconds = 1;
    start();
    QSignalSpy loaded(form.get(), &Form1::loaded);
    QWidget* splash = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("kalvor::Form3") && w->isVisible())
            splash = w;
    ASSERT_NE(splash, nullptr);
    splash->close(); // as a window manager's close command does
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Next Event: 3/5/26 9:00 AM"));
}

// A double press (a bouncing key) removes one event, never the next one too.
TEST_F(Form1Test, RemoveTakesExactlyOne) {
    seed({"a", "b", "c"});
    start();
    select(0);
    QTest::keyClick(list(), Qt::Key_Delete);
    // The first Delete leaves no item selected, so the second one finds nothing to remove.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(list()->selectedItems().isEmpty());
}

// A header click sorts by that column, ascending, and the list stays sorted by it.
TEST_F(Form1Test, TheListStaysSortedByTheClickedColumn) {
    seed({"delta", "alpha", "charlie"});
    start();
    QHeaderView* header = list()->header();
    for (int click = 0; click < 2; ++click) { // a second click keeps the order ascending
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        EXPECT_EQ(descriptions(), (std::vector<std::string>{"alpha", "charlie", "delta"}));
    }
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    // Sorting changes only the display: keys still follow file positions, so alpha is L2 and delta
    // L1.
    EXPECT_EQ(keys(), (std::vector<std::string>{"L2", "L3", "L1"}));

    EventStore& store = form->eventStore();
    // Changes made directly in the store re-sort the list. A copy of delta renamed bravo is added,
    // then ids().at(1), which is alpha, is replaced by echo, giving bravo through echo.
    eventrec bravo = store.record(store.ids().front());
    assignText(bravo.desc, "bravo");
    store.add(bravo);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    eventrec echo = store.record(store.ids().at(1));
    assignText(echo.desc, "echo");
    store.replace(store.ids().at(1), echo);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"bravo", "charlie", "delta", "echo"}));
}

// What scripts change through the running program is in its list and status line at once, and in
// the file; what they may not do changes nothing.
TEST_F(Form1Test, ScriptsChangeTheSameEventsTheWindowShows) {
    seed({"first"});
    start();
    // The script interface is a child object named EventService, and its calls act on the window's
    // own store.
    auto* service = form->findChild<platform::EventService*>(QStringLiteral("EventService"));
    ASSERT_NE(service, nullptr);
    QSignalSpy changed(service, &platform::EventService::EventsChanged);

    // Add returns the new record number. Tea, due 5 minutes after the fixture's clock, becomes the
    // next event in the status line, and EventsChanged is emitted at least once.
    EXPECT_EQ(service->Add({QStringLiteral("Tea"), QStringLiteral("--message"), QStringLiteral("ready"),
                            QStringLiteral("--in"), QStringLiteral("5m")}),
              2);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"first", "Tea"}));
    EXPECT_EQ(status(), QStringLiteral("Next Event: 3/4/26 10:20 AM"));
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"first", "Tea"}));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(service->Next().contains(QStringLiteral("\"description\":\"Tea\"")));

    // Refusals reach the script as std::runtime_error. Removing number 1 under the name Tea fails
    // because number 1 is first, and the file stays as it was.
    EXPECT_THROW(service->Add({QStringLiteral("--message"), QStringLiteral("x")}), std::runtime_error);
    EXPECT_THROW(service->Remove(1, QStringLiteral("Tea")), std::runtime_error);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"first", "Tea"}));
    service->Remove(1, QStringLiteral("first"));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"Tea"}));
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"Tea"}));

    form->listKeyDown(KeyCode::Escape);
    ASSERT_FALSE(form->isVisible());
    // Show brings back a window hidden into the tray.
    service->Show();
    EXPECT_TRUE(form->isVisible());
}
