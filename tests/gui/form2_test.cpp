/*
 * Exercises the event editor Form2 over a main window started by MainWindowFixture. Each test
 * builds an editor with open(), sets its child widgets found by object name, and presses OK
 * (Command2) or Cancel (Command3). It then checks the stored event file, the main list, the
 * dialogs recorded by MessageDialog, or the saved window place. Covered here are the order of
 * validation, the record bytes written for each action, edits racing with events that fire or are
 * removed, the mail system calls, keyboard and context help, and screen placement. start() must
 * come before open(), because open() builds on the fixture's form.
 */
#include "dialogs/form4.h"
#include "editor/contexthelp.h"
#include "editor/form2.h"

#include "platform/screenplacement.h"
#include "platform/twips.h"
#include "support/mainwindowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QWhatsThis>

#include <utility>

using namespace kalvor;
using kalvor::platform::MessageDialog;
using kalvor_test::MainWindowFixture;

namespace {

// Adds the editor under test and small helpers that find its widgets by object name, so each test
// reads as a list of user actions.
class Form2Test : public MainWindowFixture {
public:
    // An editor over the started main window, as the Add or Edit command prepares it.
    Form2& open(bool adding, int row = -1) {
        // Assigning a new unique_ptr destroys the editor from any earlier open(), so every case in
        // a loop starts from a fresh dialog.
        editor = std::make_unique<Form2>(*form);
        editor->reset(adding);
        if (!adding) {
            // row is a 0-based row of the main list, and idOf turns it into the store id that the
            // editor keeps; the removed-while-edited test depends on that id rather than on a
            // position.
            const EventId id = EventList::idOf(list()->topLevelItem(row));
            editor->fill(form->eventStore().record(id), id);
        }
        return *editor;
    }
    template <typename W> W* field(const char* name) const {
        W* w = editor->findChild<W*>(QLatin1String(name));
        // A missing name fails the test with the name printed, but the helper still returns the
        // null pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* box(const char* name) const { return field<QLineEdit>(name); }
    // Page 0 holds the mail fields (recipients), page 1 is the display page an added event opens
    // on, and page 2 holds the run fields (command line, start folder).
    void page(int index) const { field<QTabWidget>("mytab")->setCurrentIndex(index); }
    void check(const char* name, bool on = true) const { field<QCheckBox>(name)->setChecked(on); }
    void press(const char* button) const { field<QPushButton>(button)->click(); }
    // A description padded with blanks plus a date and a time that pass every check; tests change
    // one thing on top of this, so only the check under test can refuse.
    void fillValid() const {
        box("mydesc")->setText(QStringLiteral("  Stand up  "));
        box("dte")->setText(QStringLiteral("3/5/26"));
        box("tme")->setText(QStringLiteral("9:30 AM"));
    }
    std::vector<QString> shownTexts() const {
        std::vector<QString> out;
        // Each call takes the dialogs shown so far, so later checks see only dialogs from later
        // actions.
        for (const auto& shown : MessageDialog::takeShown())
            out.push_back(shown.text);
        return out;
    }

    std::unique_ptr<Form2> editor;
};

} // namespace

TEST_F(Form2Test, OpensForAddingOnTheDisplayPageWithTodayAndNow) {
    start();
    open(true);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Add Event"));
    // Index 1 is the display page, the page an added event starts on.
    EXPECT_EQ(field<QTabWidget>("mytab")->currentIndex(), 1);
    EXPECT_EQ(box("occ")->text(), QStringLiteral("1"));
    EXPECT_EQ(field<QComboBox>("rep")->currentText(), QStringLiteral("Minute(s)"));
    EXPECT_EQ(field<QComboBox>("styl")->currentText(), QStringLiteral("Normal"));
    // Today and now come from the fixture's clock, shown in the default locale's short forms.
    EXPECT_EQ(box("dte")->text(), QStringLiteral("3/4/2026"));
    EXPECT_EQ(box("tme")->text(), QStringLiteral("10:15 AM"));
    EXPECT_FALSE(field<QCheckBox>("miss")->isChecked());
    EXPECT_FALSE(field<QCheckBox>("cday(0)")->isChecked());

    // OK at once stores today, not a day a century ago.
    box("mydesc")->setText(QStringLiteral("now"));
    press("Command2");
    // when is stored as an OLE date and converted back here, so a zero or unset date would show up
    // as a wrong century.
    EXPECT_EQ(oleToCivil(storedFile().read(1).when), (CivilDateTime{{2026, 3, 4}, 10, 15, 0}));
}

// Every case runs on a new editor over fillValid(), breaks one rule and presses OK; the message
// that appears shows which check runs first.
TEST_F(Form2Test, EachCheckRefusesInItsOrder) {
    struct Case {
        const char* what;
        std::function<void(Form2Test&)> enter;
        const char* message; // nullptr: refused without a message
    };
    const Case cases[] = {
        {"blank description first",
         [](Form2Test& t) {
             t.box("mydesc")->setText(QStringLiteral("   "));
             // The time is broken too, yet only the description message must appear, so the
             // description is checked before the date and time.
             t.box("tme")->setText(QStringLiteral("x"));
         },
         "You must have a description!"},
        {"time of letters", [](Form2Test& t) { t.box("tme")->setText(QStringLiteral("noon")); },
         "There is a problem with the date/time setting(s)!"},
        {"the zero date",
         [](Form2Test& t) {
             // The date that converts to the zero OLE value is refused like an unreadable time.
             t.box("dte")->setText(QStringLiteral("12/30/1899"));
             t.box("tme")->setText(QStringLiteral("12:00 AM"));
         },
         "There is a problem with the date/time setting(s)!"},
        {"every day excluded",
         [](Form2Test& t) {
             // All seven day boxes are checked and the count is also set to 0; only the day
             // message is expected, so the day check runs before the count check.
             for (int i = 0; i < 7; ++i)
                 t.check(("cday(" + std::to_string(i) + ")").c_str());
             t.box("occ")->setText(QStringLiteral("0"));
         },
         "You cannot exclude ALL days"},
        {"count 0 for Day(s)",
         [](Form2Test& t) {
             // Index 3 is Day(s), where the count must be at least 1.
             t.field<QComboBox>("rep")->setCurrentIndex(3);
             t.box("occ")->setText(QStringLiteral("0"));
         },
         "The repeat count must be a whole number from 1 to 32767!"},
        {"count out of range for Once",
         [](Form2Test& t) {
             // Index 0 is Once, where the allowed range also takes in negative counts, and 40000
             // lies above it.
             t.field<QComboBox>("rep")->setCurrentIndex(0);
             t.box("occ")->setText(QStringLiteral("40000"));
         },
         "The repeat count must be a whole number from -32768 to 32767!"},
        {"characters Windows-1252 cannot hold",
         [](Form2Test& t) { t.box("mydesc")->setText(QString::fromUtf8("Tea \u65e5")); },
         "The description holds characters that Kalvor cannot store. Please replace them."},
        {"mail without recipients", [](Form2Test& t) { t.page(0); }, "You must have a recipient in the To list!"},
        {"run without a command line",
         [](Form2Test& t) {
             t.page(2);
             t.box("cmd")->setText(QStringLiteral("  "));
         },
         "You must have a command line to run!"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(true);
        fillValid();
        c.enter(*this);
        press("Command2");
        const auto shown = MessageDialog::takeShown();
        // Every case shows one message, titled "Error!" with style 48.
        ASSERT_EQ(shown.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(shown[0].text, QLatin1String(c.message));
            EXPECT_EQ(shown[0].title, QStringLiteral("Error!"));
            EXPECT_EQ(shown[0].style, 48);
        }
        // A refusal leaves the dialog unaccepted and writes nothing.
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        EXPECT_EQ(storedFile().count(), 0);
    }
}

// A recipient list longer than its field is refused, not cut to what could be another address.
TEST_F(Form2Test, ARecipientListIsStoredWholeOrRefused) {
    start();
    // The lengths sit around the 1000-character limit of the recipient field.
    for (const int length : {999, 1000, 1001, 1003}) {
        SCOPED_TRACE(length);
        open(true);
        fillValid();
        page(0);
        auto* list = field<QListWidget>("List1");
        list->addItem(QStringLiteral("bob@example.com"));
        // Joined with ";": 16 characters, then the long one.
        const QString last = QString(length - 16 - 15, QLatin1Char('j')) + QStringLiteral("@example.com.au");
        list->addItem(last);
        // The editor is shown so the test can check that a refusal keeps it open.
        editor->show();
        press("Command2");
        const auto shown = shownTexts();
        // Lists of 999 and 1000 characters are stored whole.
        if (length <= 1000) {
            ASSERT_TRUE(shown.empty()) << shown[0].toStdString();
            EXPECT_EQ(trimmedText(storedFile().read(storedFile().count()).extra),
                      "bob@example.com;" + last.toStdString());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            // For 1001 the text reads "1 character"; for 1003 it reads "3 characters".
            EXPECT_EQ(shown[0], QStringLiteral("The recipient list is %1 character%2 too long: Kalvor stores at "
                                               "most 1000. Please shorten it.")
                                    .arg(length - 1000)
                                    .arg(length - 1000 == 1 ? "" : "s"));
            EXPECT_TRUE(editor->isVisible());
            // Two records exist because the 999 and 1000 cases before this one were stored.
            EXPECT_EQ(storedFile().count(), 2);
        }
    }
}

TEST_F(Form2Test, StoresTheRecordBytesOfEachKindOfEvent) {
    start();
    // A mail: recipients joined, count rounded half to even.
    open(true);
    fillValid();
    page(0);
    field<QPlainTextEdit>("txt(0)")->setPlainText(QStringLiteral("line 1\nline 2"));
    box("who")->setText(QStringLiteral("a"));
    // Return in the "who" box adds its text to the recipient list.
    QTest::keyClick(box("who"), Qt::Key_Return);
    box("who")->setText(QStringLiteral("b"));
    QTest::keyClick(box("who"), Qt::Key_Return);
    // Index 4 is Weeks.
    field<QComboBox>("rep")->setCurrentIndex(4);
    // 2.5 is stored as 2 and 3.5 (below) as 4, which is rounding half to even.
    box("occ")->setText(QStringLiteral("2.5"));
    press("Command2");
    // A display: Day(s) with Run If Missed, Sunday and Saturday excluded, "extra" never assigned.
    open(true);
    fillValid();
    field<QComboBox>("rep")->setCurrentIndex(3);
    check("miss");
    check("cday(0)");
    check("cday(6)");
    box("occ")->setText(QStringLiteral("3.5"));
    press("Command2");
    // A run: minimized in /tmp; letters as a count of a one-time event store 0.
    open(true);
    fillValid();
    page(2);
    box("cmd")->setText(QStringLiteral("backup --all"));
    box("start")->setText(QStringLiteral("/tmp"));
    field<QComboBox>("styl")->setCurrentIndex(1);
    field<QComboBox>("rep")->setCurrentIndex(0);
    // For a one-time event, letters in the count are not refused and store 0.
    box("occ")->setText(QStringLiteral("x"));
    press("Command2");
    // None of the three saves showed a message.
    ASSERT_TRUE(MessageDialog::takeShown().isEmpty());

    EventFile file = storedFile();
    ASSERT_EQ(file.count(), 3);
    const eventrec mail = file.read(1), display = file.read(2), run = file.read(3);
    // The description bytes keep their leading and trailing blanks; only the list row shows them
    // trimmed.
    EXPECT_EQ(std::string(mail.desc.data(), 12), "  Stand up  ");
    // Line breaks typed in the text box are stored as CR LF.
    EXPECT_EQ(trimmedText(mail.txt), "line 1\r\nline 2");
    EXPECT_EQ(trimmedText(mail.extra), "a;b");
    EXPECT_EQ(mail.action, SendMail);
    EXPECT_EQ(mail.rep, Weeks);
    EXPECT_EQ(mail.occ, 2);
    EXPECT_EQ(oleToCivil(mail.when), (CivilDateTime{{2026, 3, 5}, 9, 30, 0}));
    // 13 is the value that the fill test reads back as Day(s) with Run If Missed checked.
    EXPECT_EQ(display.rep, 13);
    EXPECT_EQ(display.occ, 4);
    // cday(i) is bit i of days, so Sunday (bit 0, 1) and Saturday (bit 6, 64) give 65, which is
    // 'A'.
    EXPECT_EQ(display.days, 'A');
    // A display never writes extra, so extra keeps the default from a fresh eventrec.
    EXPECT_EQ(display.extra, eventrec{}.extra);
    EXPECT_EQ(display.action, DisplayMessage);
    EXPECT_EQ(trimmedText(run.txt), "backup --all");
    // The run's extra is the window style index, then "/", then the start folder: index 1 and
    // "/tmp" give "1/tmp".
    EXPECT_EQ(trimmedText(run.extra), "1/tmp");
    EXPECT_EQ(run.rep, Once);
    EXPECT_EQ(run.occ, 0);
    EXPECT_EQ(run.action, RunProgram);
    // Each added event gets the next key in turn.
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2", "L3"}));
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("Stand up"));
    // The list shows the trimmed description and the date in short form.
    EXPECT_EQ(list()->topLevelItem(0)->text(1), QStringLiteral("3/5/26 9:30 AM"));
}

TEST_F(Form2Test, AddingAppendsAndEditingKeepsKeyAndPlace) {
    // Three seeded events already hold keys L1 to L3.
    seed({"one", "two", "three"});
    start();
    open(true);
    fillValid();
    press("Command2");
    // Adding appends at the end with a new key.
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
    EXPECT_EQ(std::string(storedFile().read(4).desc.data(), 12), "  Stand up  ");

    // Row 1 is "two".
    open(false, 1);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Event"));
    box("mydesc")->setText(QStringLiteral("second"));
    press("Command2");
    // The edited event stays at its position in both the file and the list, and keeps key L2.
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"one", "second", "three", "Stand up"}));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"one", "second", "three", "Stand up"}));
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
}

TEST_F(Form2Test, AnEventRemovedWhileEditedIsNeitherLostNorWrittenOverAnother) {
    struct Case {
        const char* what;
        // removedRecord counts from 1; the editor is open on "three".
        int removedRecord;                  // removed by a firing while the editor is open on record 3
        std::optional<MessageAnswer> asked; // whether to add the edited event again
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"an earlier event removed", 1, std::nullopt, {"two", "edited"}},
        {"the edited event removed, added again", 3, MessageAnswer::Yes, {"one", "two", "edited"}},
        {"the edited event removed, not added", 3, MessageAnswer::No, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data file is removed so that seed() starts each case from the same three records.
        std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
        seed({"one", "two", "three"});
        start();
        open(false, 2);
        editor->show();
        // As a firing removes a one-time event that came due.
        EventStore& store = form->eventStore();
        // removedRecord counts from 1, so 1 is subtracted to index ids().
        store.drop(store.ids().at(static_cast<std::size_t>(c.removedRecord - 1)));
        store.store();
        // The removal is written and published before OK, as if it came from outside the editor.
        store.publishChanges();
        box("mydesc")->setText(QStringLiteral("edited"));
        if (c.asked)
            MessageDialog::setNextAnswer(*c.asked);
        press("Command2");
        const auto shown = MessageDialog::takeShown();
        ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // The question is shown with style 292.
            EXPECT_EQ(shown[0].style, 292);
        }
        // The editor closes in all three cases, including when the event is not added again.
        EXPECT_FALSE(editor->isVisible());
        // With "one" removed, the edit lands on "three", now record 2, and does not land on
        // whichever record now sits third.
        EXPECT_EQ(storedDescriptions(), c.expected);
        EXPECT_EQ(descriptions(), c.expected);
    }
}

// The edited event fired meanwhile and moved on: OK keeps the time it moved on to unless another
// was typed, so that the occurrence carried out is not carried out again.
TEST_F(Form2Test, AnEventThatFiredWhileEditedKeepsItsNextOccurrence) {
    for (const bool typedATime : {false, true}) {
        SCOPED_TRACE(typedATime ? "a time typed" : "the time left as shown");
        std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
        seed({"one", "two"});
        start();
        open(false, 1);
        EventStore& store = form->eventStore();
        const EventId two = store.ids().at(1);
        eventrec moved = store.record(two);
        // when counts in days, so +1.0 moves the event one day on while the editor still shows the
        // earlier date.
        moved.when += 1.0;
        store.move(two, moved); // as the firing does
        store.store();
        store.publishChanges();
        box("mydesc")->setText(QStringLiteral("edited"));
        if (typedATime)
            box("tme")->setText(QStringLiteral("11:45 AM"));
        press("Command2");
        EXPECT_TRUE(MessageDialog::takeShown().isEmpty());
        EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"one", "edited"}));
        const CivilDateTime expected =
            typedATime ? CivilDateTime{{2026, 3, 5}, 11, 45, 0} : CivilDateTime{{2026, 3, 6}, 9, 1, 0};
        EXPECT_EQ(oleToCivil(storedFile().read(2).when), expected);
    }
}

TEST_F(Form2Test, FillsTheFieldsFromAStoredEvent) {
    EventFile file(dir.path() / "data");
    // Appends one record built from the arguments, so each row of the main list maps to a known
    // record.
    const auto store = [&](int action, int rep, int occ, CivilDateTime when, const std::string& extra) {
        eventrec r;
        assignText(r.desc, " stored ");
        assignText(r.txt, "text");
        r.action = static_cast<std::int16_t>(action);
        r.rep = static_cast<std::int16_t>(rep);
        r.occ = static_cast<std::int16_t>(occ);
        r.when = *civilToOle(when);
        // Bits 1 and 3 are set, which is 2 + 8 = 10; the boxes cday(1) and cday(3) should come out
        // checked.
        r.days = 0b0001010;
        // An empty extra leaves the field at its default.
        if (!extra.empty())
            assignText(r.extra, extra);
        file.write(file.count() + 1, r);
    };
    // rep 13 is expected to read back as Day(s) with Run If Missed, and "a;;b" as three
    // recipients.
    store(SendMail, 13, 2, {{2026, 3, 6}, 0, 0, 0}, "a;;b");
    store(RunProgram, 0, 5, {{2026, 3, 6}, 14, 5, 0}, "2/srv/data");
    start();

    open(false, 0);
    // A mail event opens on page 0.
    EXPECT_EQ(field<QTabWidget>("mytab")->currentIndex(), 0);
    // The stored " stored " is shown trimmed.
    EXPECT_EQ(box("mydesc")->text(), QStringLiteral("stored"));
    EXPECT_EQ(field<QComboBox>("rep")->currentText(), QStringLiteral("Day(s)"));
    EXPECT_TRUE(field<QCheckBox>("miss")->isChecked());
    EXPECT_EQ(box("occ")->text(), QStringLiteral("2"));
    EXPECT_EQ(box("dte")->text(), QStringLiteral("3/6/2026"));
    // Midnight is shown as 12:00 AM.
    EXPECT_EQ(box("tme")->text(), QStringLiteral("12:00 AM"));
    EXPECT_TRUE(field<QCheckBox>("cday(1)")->isChecked());
    EXPECT_TRUE(field<QCheckBox>("cday(3)")->isChecked());
    EXPECT_FALSE(field<QCheckBox>("cday(0)")->isChecked());
    auto* recipients = field<QListWidget>("List1");
    ASSERT_EQ(recipients->count(), 3);
    // The empty middle recipient stays as an empty item, so mytos() gives back "a;;b" unchanged.
    EXPECT_EQ(recipients->item(1)->text(), QString());
    EXPECT_EQ(editor->mytos(), QStringLiteral("a;;b"));
    EXPECT_EQ(editor->mydays(), 10);

    // rep 0 reads as Once, which disables the count box.
    open(false, 1);
    EXPECT_EQ(field<QTabWidget>("mytab")->currentIndex(), 2);
    EXPECT_EQ(field<QComboBox>("rep")->currentText(), QStringLiteral("Once"));
    EXPECT_FALSE(box("occ")->isEnabled());
    // The "2" before "/" in extra selects Maximized, and the rest becomes the start folder.
    EXPECT_EQ(field<QComboBox>("styl")->currentText(), QStringLiteral("Maximized"));
    EXPECT_EQ(box("start")->text(), QStringLiteral("/srv/data"));
    EXPECT_EQ(box("cmd")->text(), QStringLiteral("text"));

    // Index 2 is Hour(s).
    field<QComboBox>("rep")->setCurrentIndex(2); // Hour(s) enables the count again, text unchanged
    EXPECT_TRUE(box("occ")->isEnabled());
    EXPECT_EQ(box("occ")->text(), QStringLiteral("5"));
}

TEST_F(Form2Test, TheUnitBoxIsAPickListAndTheRecipientListIsEdited) {
    start();
    open(true);
    auto* rep = field<QComboBox>("rep");
    // The unit box is a pick list: after these keys it is expected to stay on index 1, the
    // Minute(s) default.
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_O})
        QTest::keyClick(rep, key);
    EXPECT_EQ(rep->currentIndex(), 1);
    QTest::keyClick(rep, Qt::Key_Down);
    EXPECT_EQ(rep->currentIndex(), 2);
    editor->show();
    // The editor is made the active window so that focus and key events reach it.
    QApplication::setActiveWindow(editor.get());
    rep->setFocus();
    QTest::keyClick(rep, Qt::Key_Tab); // Tab still moves on
    EXPECT_NE(QApplication::focusWidget(), rep);
    QTest::keyClick(editor.get(), Qt::Key_Escape); // and Escape closes nothing
    EXPECT_TRUE(editor->isVisible());
    editor->hide();

    auto* recipients = field<QListWidget>("List1");
    // An empty name is added as well (hence "a;;c"), and the box is cleared after every Return.
    for (const char* name : {"a", "", "c"}) {
        box("who")->setText(QLatin1String(name));
        QTest::keyClick(box("who"), Qt::Key_Return);
    }
    EXPECT_EQ(box("who")->text(), QString());
    EXPECT_EQ(editor->mytos(), QStringLiteral("a;;c"));
    recipients->clearSelection();
    // Delete with nothing selected removes nothing.
    QTest::keyClick(recipients, Qt::Key_Delete);
    EXPECT_EQ(recipients->count(), 3);
    recipients->setCurrentRow(1);
    QTest::keyClick(recipients, Qt::Key_Delete);
    // The second Delete right after the first must remove nothing more, so only "" goes.
    QTest::keyClick(recipients, Qt::Key_Delete); // a bouncing key removes nothing more
    EXPECT_EQ(editor->mytos(), QStringLiteral("a;c"));
    recipients->setCurrentRow(1);
    // A double-click removes the clicked row, here "c".
    emit recipients->itemDoubleClicked(recipients->item(1));
    EXPECT_EQ(editor->mytos(), QStringLiteral("a"));
}

// A stored place far off the screen, or a size larger than it, still gives a dialog wholly on the
// screen: its title bar and its buttons within reach.
TEST_F(Form2Test, TheEditorAndAnyWindowLieWhollyOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    start();
    open(true);
    // A place far beyond any screen still has to give a frame inside the available area.
    editor->placeAt(QPoint(32767, 32767));
    editor->show();
    EXPECT_TRUE(screen.contains(editor->frameGeometry()))
        << editor->frameGeometry().x() << "," << editor->frameGeometry().y();
    // Pairs of a frame asked for and the frame onScreen gives back.
    const std::pair<QRect, QRect> frames[] = {
        {QRect(100, 100, 300, 200), QRect(100, 100, 300, 200)},
        {QRect(-500, -500, 300, 200), QRect(0, 0, 300, 200)},
        {QRect(screen.right() - 10, 50, 300, 200), QRect(screen.right() + 1 - 300, 50, 300, 200)},
        {QRect(300, 300, 19350, 15120), screen},
    };
    for (const auto& [frame, expected] : frames)
        EXPECT_EQ(platform::onScreen(frame), expected);
}

TEST_F(Form2Test, OkAndCancelKeepTheEditorsPlace) {
    start();
    // Opened and closed unmoved, again and again, it stays put.
    for (int opening = 0; opening < 3; ++opening) {
        open(true);
        // subleft and subtop hold a place in twips, as the toTwips comparison below shows.
        editor->placeAt(QPoint(form->subleft, form->subtop));
        editor->show();
        // This 5-pixel shift comes right after showing, within the settle time, so it must not
        // change the saved place.
        editor->move(editor->pos() - QPoint(5, 5)); // as a window manager's frame reports it
        press("Command3");
        // Three unmoved openings in a row keep the same place, so the frame shift never builds up.
        EXPECT_EQ(QPoint(form->subleft, form->subtop), QPoint(1200, 585)) << "opening " << opening;
    }
    // Moved by the user, it gives back the place it was given plus the move.
    const int settle = std::exchange(Form2::settleMilliseconds, 0);
    open(true);
    editor->placeAt(QPoint(form->subleft, form->subtop));
    editor->show();
    editor->move(editor->pos() + QPoint(platform::toPixels(450), platform::toPixels(225)));
    press("Command3");
    Form2::settleMilliseconds = settle;
    // 1200 + 450 and 585 + 225: the pixel move converts back to the same twips.
    EXPECT_EQ(QPoint(form->subleft, form->subtop), QPoint(1650, 810));
    // Framed beside the place asked, then moved: the place it was left at is given back, not that
    // plus the frame's shift, so that it opens again right there.
    open(true);
    editor->placeAt(QPoint(1200, 585));
    editor->show();
    editor->move(editor->pos() - QPoint(5, 5)); // as a window manager's frame puts it
    // The settle time is zeroed only after the frame shift, so the saved place is where the editor
    // was left, not that place plus the 5 pixels.
    Form2::settleMilliseconds = 0;
    editor->move(editor->pos() + QPoint(100, 100));
    const QPoint left = editor->pos();
    press("Command3");
    Form2::settleMilliseconds = settle;
    EXPECT_EQ(QPoint(form->subleft, form->subtop), QPoint(platform::toTwips(left.x()), platform::toTwips(left.y())));
    // A place off every screen is pulled back within reach, and given back so.
    open(true);
    // The stored place is beyond every screen on both axes.
    editor->placeAt(QPoint(32767, -32768));
    editor->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(editor->frameGeometry().topLeft())) << editor->frameGeometry().x();
    press("Command3");
    EXPECT_TRUE(screen.contains(QPoint(platform::toPixels(form->subleft), platform::toPixels(form->subtop))));
    // Cancel never stores an event.
    EXPECT_EQ(storedFile().count(), 0);
}

TEST_F(Form2Test, RightClickOffersWhatsThisForTheLabelledControls) {
    start();
    open(true);
    page(0);
    // Each control is paired with the help topic number that its What's This text is expected to
    // equal.
    const std::pair<const char*, int> cases[] = {{"Label5", 90},    {"cday(3)", 120},  {"List1", 160}, {"miss", 110},
                                                 {"Command1", 140}, {"Label2(0)", 80}, {"Frame2", 120}};
    auto* menu = field<QMenu>("myclick");
    for (const auto& [name, topic] : cases) {
        SCOPED_TRACE(name);
        QWidget* target = field<QWidget>(name);
        // A QListWidget gets mouse context events on its viewport, not on the list itself.
        QWidget* receiver = qobject_cast<QListWidget*>(target) ? static_cast<QListWidget*>(target)->viewport() : target;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), receiver->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(receiver, &event);
        // thiscontrol records the control whose menu was asked for, which is the list itself
        // rather than its viewport.
        EXPECT_EQ(editor->thiscontrol, target);
        EXPECT_TRUE(menu->isVisible());
        menu->close();
        EXPECT_EQ(target->whatsThis(), helpText(topic));
        EXPECT_FALSE(target->whatsThis().isEmpty());
    }
    // The editor itself also carries What's This text.
    EXPECT_FALSE(editor->whatsThis().isEmpty());
    EXPECT_EQ(field<QMenu>("myclick")->actions().first()->text(), QStringLiteral("What's This?"));

    // Nothing happens on the buttons and the tab bar.
    editor->show();
    // OK, Cancel and the tab bar open no popup on a right-click.
    for (const char* name : {"Command2", "Command3", "mytab"}) {
        SCOPED_TRACE(name);
        QWidget* target = field<QWidget>(name);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    // F1 shows the topic of the focused control.
    page(2);
    QApplication::setActiveWindow(editor.get());
    box("cmd")->setFocus();
    QTest::keyClick(box("cmd"), Qt::Key_F1);
    QWidget* shown = nullptr;
    // The popup is found by its class name among the visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat")
            shown = w;
    EXPECT_NE(shown, nullptr);
    // The popup is hidden so it does not carry over into later tests.
    QWhatsThis::hideText();
}

TEST_F(Form2Test, RecipientsAreCheckedWithTheMailSystemBeforeSaving) {
    start();
    struct Case {
        const char* failAt;
        std::string failOnName;
        bool saved;
        QString shownName; // after its blanks
    };
    // "Ten Letter" has exactly ten characters.
    const std::string tenLetters = "Ten Letter";
    const std::string sixty(60, 'x');
    const Case cases[] = {
        {"", "", true, QString()},
        {"resolveName", tenLetters, false, QString(20, QLatin1Char(' ')) + QString::fromStdString(tenLetters)},
        {"resolveName", sixty, false, QString::fromStdString(sixty)},
        {"signOn", "", false, QString(25, QLatin1Char(' '))}, // no name is being resolved yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failAt) + " " + c.failOnName);
        std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
        // start() runs once, so the mail fake's call log and failure settings are reset for every
        // case.
        mail.calls.clear();
        mail.failAt = c.failAt;
        mail.failOnName = c.failOnName;
        open(true);
        fillValid();
        page(0);
        for (const std::string& name : {std::string("first"), tenLetters, sixty}) {
            box("who")->setText(QString::fromStdString(name));
            QTest::keyClick(box("who"), Qt::Key_Return);
        }
        press("Command2");
        EXPECT_EQ(storedFile().count(), c.saved ? 1 : 0);
        // signOn comes first and signOff last whether or not a step failed.
        EXPECT_EQ(mail.calls.back(), "signOff");
        EXPECT_EQ(mail.calls.front(), "signOn");
        const auto shown = MessageDialog::takeShown();
        ASSERT_EQ(shown.size(), c.saved ? 0u : 1u);
        if (!c.saved) {
            EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("There is a problem with the following address:\n") +
                                                 c.shownName + QStringLiteral("\n")))
                << shown[0].text.toStdString();
            EXPECT_EQ(shown[0].title, QStringLiteral("Error!"));
        }
        if (c.saved) {
            // On success, each recipient is resolved once; "first" is counted here.
            EXPECT_EQ(std::count(mail.calls.begin(), mail.calls.end(), "resolveName:first"), 1);
        }
    }
}

TEST_F(Form2Test, TheAddressBookReplacesTheRecipientsUnlessCancelled) {
    start();
    open(true);
    page(0);
    box("who")->setText(QStringLiteral("a"));
    QTest::keyClick(box("who"), Qt::Key_Return);
    // The names the fake address book returns.
    mail.bookResult = {"a", "Carol Jones"};
    press("Command1");
    // The book's result replaces the list; it is not added to it.
    EXPECT_EQ(editor->mytos(), QStringLiteral("a;Carol Jones"));
    // The current list is handed to the book before it opens.
    EXPECT_NE(std::find(mail.calls.begin(), mail.calls.end(), "setRecipient:0=a"), mail.calls.end());

    // When the book fails, its result is dropped and the list stays as it was.
    mail.failAt = "showAddressBook";
    mail.bookResult = {"lost"};
    press("Command1");
    EXPECT_EQ(editor->mytos(), QStringLiteral("a;Carol Jones"));
}

TEST_F(Form2Test, TheAddCommandOpensTheEditorAtItsPlaceAndListsTheNewEvent) {
    seed({"one"});
    // realEditor makes the Add command open a real modal editor, which whenModal below then
    // drives.
    start().realEditor = true;
    form->subleft = 1500;
    form->subtop = 900;
    QPoint openedAt;
    QString caption;
    kalvor_test::whenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        openedAt = dialog->pos();
        dialog->findChild<QLineEdit*>(QStringLiteral("mydesc"))->setText(QStringLiteral("added"));
        dialog->findChild<QLineEdit*>(QStringLiteral("tme"))->setText(QStringLiteral("11:00 AM"));
        // The place is given in twips and converted to pixels, so the saved subleft and subtop can
        // be checked against 3000 and 600.
        dialog->move(platform::toPixels(3000), platform::toPixels(600));
        dialog->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    });
    // A zero settle time makes the move inside the modal callback count as the user's.
    const int settle = std::exchange(Form2::settleMilliseconds, 0); // the move below is the user's
    // The key code passed here opens the Add dialog, as the caption check shows.
    form->listKeyDown(45);
    Form2::settleMilliseconds = settle;
    EXPECT_EQ(caption, QStringLiteral("Add Event"));
    // The stored twips 1500 and 900 are expected to open the dialog at pixel (100, 60).
    EXPECT_EQ(openedAt, QPoint(100, 60));
    EXPECT_EQ(keys(), (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"one", "added"}));
    EXPECT_EQ(form->subleft, 3000);
    EXPECT_EQ(form->subtop, 600);
    // The status bar shows the added event, since it is the next one due.
    EXPECT_EQ(status(), QStringLiteral("Next Event: 3/4/26 11:00 AM"));
}

// Edit then OK with nothing changed leaves the record as it was, to the byte, whatever the century
// and the locale; a changed time keeps the shown date's century.
TEST_F(Form2Test, EditAndOkWithoutAChangeKeepsEveryByte) {
    // Years from 100 to 9999, midnight, the last second of 9999, and an hour skipped by a clock
    // change all have to round-trip unchanged.
    const CivilDateTime whens[] = {{{100, 3, 1}, 9, 0, 0},      {{1950, 6, 15}, 14, 30, 0},
                                   {{2029, 12, 31}, 23, 59, 0}, {{2031, 6, 15}, 0, 0, 0},
                                   {{2075, 1, 5}, 12, 0, 0},    {{2026, 3, 29}, 2, 30, 0}, // spring-forward hour
                                   {{9999, 12, 31}, 23, 59, 59}};
    // Locales with different date orders and separators.
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::Japanese, QLocale::Japan)};
    for (const QLocale& l : locales) {
        SCOPED_TRACE(l.name().toStdString());
        std::filesystem::remove(dir.path() / "data" / "KALVOR.DAT");
        {
            EventFile file(dir.path() / "data");
            for (const CivilDateTime& when : whens) {
                eventrec r;
                assignText(r.desc, "kept");
                assignText(r.txt, "text");
                r.rep = Years;
                r.occ = 1;
                r.action = DisplayMessage;
                r.when = *civilToOle(when);
                file.write(file.count() + 1, r);
            }
        }
        // The bytes before any edit, compared after every OK below.
        const FileContents before = EventFile(dir.path() / "data").readAll();
        locale = l;
        // The clock is set to year 100, so no stored event falls due while editing.
        clock.time = civilToSeconds({{100, 1, 1}, 0, 0, 0}); // so that no event falls due meanwhile
        start();
        for (int row = 0; row < static_cast<int>(std::size(whens)); ++row) {
            open(false, row);
            select(row);
            // The shown date must carry the full four-digit year, zero-padded, so 100 appears as
            // "0100".
            EXPECT_TRUE(
                box("dte")->text().contains(QString::number(whens[row].date.year).rightJustified(4, QLatin1Char('0'))))
                << box("dte")->text().toStdString();
            press("Command2");
        }
        EXPECT_TRUE(MessageDialog::takeShown().isEmpty());
        // Every record is unchanged byte for byte.
        EXPECT_EQ(EventFile(dir.path() / "data").readAll(), before);

        // A new time on the same shown date: the date keeps its century.
        open(false, 3);
        select(3);
        box("tme")->setText(QLocale(l).toString(QTime(8, 15), QLocale::ShortFormat));
        press("Command2");
        // Only the time changes; the year stays 2031 and does not move to another century.
        EXPECT_EQ(oleToCivil(EventFile(dir.path() / "data").read(4).when), (CivilDateTime{{2031, 6, 15}, 8, 15, 0}));
    }
}

// Enter presses the focused button and only that one; Tab leaves the message text boxes.
TEST_F(Form2Test, TheKeyboardWorksTheFocusedControl) {
    start();
    struct Case {
        const char* focused;
        Qt::Key key;
        bool closes;
        int messages; // message boxes shown
    };
    const Case cases[] = {
        {"Command3", Qt::Key_Return, true, 0},                                         // Cancel
        {"Command3", Qt::Key_Enter, true, 0},  {"Command2", Qt::Key_Return, false, 1}, // OK, refused: no description
        {"mydesc", Qt::Key_Return, false, 0},                                          // a one-line box closes nothing
        {"occ", Qt::Key_Enter, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + (c.key == Qt::Key_Return ? " Return" : " Enter"));
        open(true);
        editor->show();
        QWidget* w = editor->findChild<QWidget*>(QLatin1String(c.focused));
        w->setFocus();
        QTest::keyClick(w, c.key);
        EXPECT_EQ(editor->isVisible(), !c.closes);
        EXPECT_EQ(MessageDialog::takeShown().size(), static_cast<qsizetype>(c.messages));
    }
    open(true);
    editor->show();
    auto* text = field<QPlainTextEdit>("txt(1)");
    text->setFocus();
    // Tab moves focus on instead of typing a tab into the message text.
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(text->toPlainText(), QString());
    EXPECT_NE(QApplication::focusWidget(), text);
}

// A screen reader can tell every box and list apart, in the editor and the browse dialog.
TEST_F(Form2Test, EveryBoxAndListHasAnAccessibleName) {
    start();
    open(true);
    // The browse dialog is built over the command-line box.
    Form4 browser(box("cmd"));
    for (QWidget* dialog : {static_cast<QWidget*>(editor.get()), static_cast<QWidget*>(&browser)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            const bool named = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                               qobject_cast<QComboBox*>(w) || qobject_cast<QListWidget*>(w);
            // A combo box's own line edit is skipped, since the combo box carries the name.
            if (named && !qobject_cast<QComboBox*>(w->parentWidget())) { // not a combo box's own line edit
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
    }
    // The main window's event list is named as well.
    EXPECT_EQ(list()->accessibleName(), QStringLiteral("Events"));
}
