/*
 * Tests for the Form4 file and folder picker, driven through its child widgets, which are found by
 * object name. The picker writes its result into the `QLineEdit` `target`. The fixture fills a
 * temporary folder with four files and an empty `sub` folder, and sets `target` to "before" so
 * that a test can show nothing was written. `open()` must come before any helper, because every
 * helper looks up children of `browser`. The caption given to `open()` selects the mode: program
 * mode writes a file's full path, directory mode writes the open folder.
 */
#include "dialogs/directorylist.h"
#include "dialogs/form4.h"
#include "platform/programlauncher.h"

#include "support/tempdir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace kalvor;

namespace {

class Form4Test : public ::testing::Test {
protected:
    Form4Test() {
        for (const char* name : {"prog.EXE", "Setup.bat", "notes.txt", "tool"})
            std::ofstream(dir.path() / name) << "x";
        // With owner_all, "tool" is executable even though it has no extension; the second file
        // type still lists it.
        std::filesystem::permissions(dir.path() / "tool", std::filesystem::perms::owner_all);
        std::filesystem::create_directory(dir.path() / "sub");
        // "before" is the sentinel the tests compare against to show that nothing was written.
        target.setText(QStringLiteral("before"));
    }

    Form4& open(const char* caption) {
        // Each call replaces `browser`, which destroys any earlier dialog, so the helpers always
        // act on the newest one.
        browser = std::make_unique<Form4>(&target);
        browser->setWindowTitle(QLatin1String(caption));
        // The title is set before the path so that the dialog is in its mode when the file list
        // first fills.
        browser->findChild<DirectoryList*>(QStringLiteral("Dir1"))->setPath(folder());
        return *browser;
    }
    QString folder() const { return QString::fromStdString(dir.path().string()); }
    QListWidget* files() const { return browser->findChild<QListWidget*>(QStringLiteral("File1")); }
    QStringList fileNames() const {
        QStringList names;
        for (int i = 0; i < files()->count(); ++i)
            names << files()->item(i)->text();
        return names;
    }
    void clickFile(const char* name) const {
        // When no item matches exactly, `value(0)` gives nullptr; the ASSERT then leaves this
        // helper, but the calling test runs on.
        QListWidgetItem* item = files()->findItems(QLatin1String(name), Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << name;
        files()->setCurrentItem(item);
        emit files()->itemClicked(item);
    }
    void press(const char* button) const { browser->findChild<QPushButton*>(QLatin1String(button))->click(); }

    TempDir dir;
    QLineEdit target;
    std::unique_ptr<Form4> browser;
};

} // namespace

TEST_F(Form4Test, TheProgramModeWritesTheChosenFile) {
    open(Form4::kProgramCaption);
    press("Command1"); // no file chosen yet: nothing happens
    EXPECT_EQ(target.text(), QStringLiteral("before"));
    // Pressing OK with no name leaves the dialog unaccepted, so `result()` stays at its initial
    // Rejected.
    EXPECT_EQ(browser->result(), QDialog::Rejected);

    clickFile("prog.EXE");
    EXPECT_EQ(browser->findChild<QLineEdit*>(QStringLiteral("fnme"))->text(), QStringLiteral("prog.EXE"));
    press("Command1");
    EXPECT_EQ(target.text(), folder() + QStringLiteral("/prog.EXE"));
    EXPECT_EQ(browser->result(), QDialog::Accepted);

    // A name typed without a click, or blanks: the name shown counts, and without one nothing is written.
    const std::pair<const char*, QString> typed[] = {{"PROG2.EXE", folder() + QStringLiteral("/PROG2.EXE")},
                                                     {"   ", QStringLiteral("kept")}};
    // A name made only of blanks leaves `target` at "kept"; a typed name is joined to the folder
    // just as a clicked one is.
    for (const auto& [text, expected] : typed) {
        open(Form4::kProgramCaption);
        target.setText(QStringLiteral("kept"));
        browser->findChild<QLineEdit*>(QStringLiteral("fnme"))->setText(QLatin1String(text));
        press("Command1");
        EXPECT_EQ(target.text(), expected) << text;
    }
    // At the root the separator is not doubled: "/" with "vmlinuz" gives "/vmlinuz", not
    // "//vmlinuz".
    EXPECT_EQ(Form4::joinPath(QStringLiteral("/"), QStringLiteral("vmlinuz")), QStringLiteral("/vmlinuz"));
}

TEST_F(Form4Test, TheDirectoryModeWritesTheOpenFolderAndCancelNothing) {
    open(Form4::kDirectoryCaption);
    auto* folders = browser->findChild<DirectoryList*>(QStringLiteral("Dir1"));
    ASSERT_TRUE(folders->setPath(folder() + QStringLiteral("/sub")));
    // `sub` holds no files, so the list empties when the folder changes.
    EXPECT_TRUE(fileNames().isEmpty());
    press("Command1");
    EXPECT_EQ(target.text(), folder() + QStringLiteral("/sub"));

    target.setText(QStringLiteral("before"));
    open(Form4::kProgramCaption);
    clickFile("notes.txt");
    // Command2 after a click still writes nothing, so the clicked name alone never reaches
    // `target`.
    press("Command2");
    EXPECT_EQ(target.text(), QStringLiteral("before"));
}

TEST_F(Form4Test, TheFileTypeChoosesTheFilesShown) {
    open(Form4::kProgramCaption);
    auto* types = browser->findChild<QComboBox*>(QStringLiteral("Combo1"));
    EXPECT_EQ(types->currentText(), QStringLiteral("All Files (*.*)"));
    EXPECT_EQ(fileNames(), (QStringList{"notes.txt", "prog.EXE", "Setup.bat", "tool"}));
    QTest::keyClicks(types, QStringLiteral("zz"));
    EXPECT_EQ(types->currentText(), QStringLiteral("All Files (*.*)"));

    types->setCurrentIndex(1);
    // `setCurrentIndex` does not emit `activated`, so the signal is sent by hand to make the list
    // filter again.
    emit types->activated(1);
    EXPECT_EQ(fileNames(), (QStringList{"prog.EXE", "Setup.bat", "tool"}));
    types->setCurrentIndex(0);
    emit types->activated(0);
    EXPECT_EQ(fileNames().size(), 4);
}

TEST_F(Form4Test, EnterPressesTheFocusedButton) {
    for (const char* name : {"Command1", "Command2"}) {
        SCOPED_TRACE(name);
        open(Form4::kDirectoryCaption);
        // The dialog is shown so that `isVisible()` turning false proves each button closed it.
        browser->show();
        auto* button = browser->findChild<QPushButton*>(QLatin1String(name));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_FALSE(browser->isVisible());
    }
}

// A program in a folder with blanks in its path is written so that it starts.
TEST_F(Form4Test, APickedProgramWithBlanksInItsPathStarts) {
    const auto folderWithBlank = dir.path() / "My Programs";
    std::filesystem::create_directory(folderWithBlank);
    // A blank in the folder name and quotes in the file name mean the written path only starts if
    // it is quoted or escaped.
    const auto script = folderWithBlank / "hello \"world\".sh";
    const auto marker = dir.path() / "ran";
    // The script writes its first argument into `marker`, so reading "argument" back shows the
    // path stayed a single word on the command line.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > '" << marker.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    open(Form4::kProgramCaption);
    browser->findChild<DirectoryList*>(QStringLiteral("Dir1"))
        ->setPath(QString::fromStdString(folderWithBlank.string()));
    clickFile("hello \"world\".sh");
    press("Command1");
    const std::string commandLine = target.text().toStdString() + " argument";
    ASSERT_TRUE(kalvor::platform::ProgramLauncher().start(commandLine, "", 1)) << commandLine;
    // The program runs as a separate process, so the test polls for up to 10000 ms until the
    // marker exists and is not empty.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::filesystem::exists(marker) && std::filesystem::file_size(marker) > 0; }, 10000))
        << commandLine;
    std::ifstream in(marker);
    std::string written;
    std::getline(in, written);
    EXPECT_EQ(written, "argument");
}

// It opens in the home folder, offers it beside the volumes, shows hidden folders, and the file
// type is a pick list.
TEST_F(Form4Test, OpensAtHomeWithHiddenFoldersWithinReach) {
    const QByteArray savedHome = qgetenv("HOME");
    // HOME is changed only around the constructor, because the starting folder is read at
    // construction time.
    qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
    std::filesystem::create_directories(dir.path() / ".local" / "bin");
    Form4 fresh(&target);
    qputenv("HOME", savedHome);
    auto* folders = fresh.findChild<DirectoryList*>(QStringLiteral("Dir1"));
    EXPECT_EQ(folders->path(), folder());
    EXPECT_FALSE(folders->findItems(QStringLiteral(".local"), Qt::MatchContains).isEmpty());
    auto* drives = fresh.findChild<QComboBox*>(QStringLiteral("Drive1"));
    EXPECT_EQ(drives->itemText(0), QStringLiteral("/"));
    EXPECT_EQ(drives->itemText(1), folder());
    EXPECT_EQ(drives->currentText(), folder());
    auto* type = fresh.findChild<QComboBox*>(QStringLiteral("Combo1"));
    EXPECT_TRUE(type->lineEdit()->isReadOnly());
    EXPECT_EQ(type->lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
}
