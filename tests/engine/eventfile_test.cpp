/*
 * Checks EventFile, a file of fixed 2065-byte event records numbered from 1 and capped at 32767. A
 * write either overwrites a record in place, guarded by an undo journal that readers honour in
 * memory and the next write restores, or appends one record past the end; removals copy the kept
 * records to tempPath and swap the copy in. Each test plants bytes with the helpers, then checks
 * what count, read, forEach and readAll see, and that failed or interrupted changes keep the
 * stored records.
 */
#include "engine/eventfile.h"
#include "engine/fileerror.h"
#include "engine/undojournal.h"

#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

// Fixed rep 3 and occ 1 make two calls with the same description and time compare equal, which the
// read-back checks rely on.
eventrec named(const std::string& desc, double when = 40000.0) {
    eventrec r;
    assignText(r.desc, desc);
    r.when = when;
    r.rep = 3;
    r.occ = 1;
    return r;
}

// Replaces the whole file with exactly these bytes, creating it if needed, to plant short, damaged
// or foreign contents.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string recordBytes(const eventrec& r) {
    const auto b = r.encode();
    return std::string(b.begin(), b.end());
}

std::vector<std::string> descriptions(EventFile& file) {
    std::vector<std::string> out;
    file.forEach([&](int, const eventrec& r) {
        out.push_back(trimmedText(r.desc));
        return true;
    });
    return out;
}

class EventFileTest : public ::testing::Test {
protected:
    // Writes the names as records 1, 2, 3 in turn, each an append at count()+1, the one number
    // past the end that write accepts.
    void fill(std::initializer_list<const char*> names) {
        int n = 1;
        for (const char* name : names)
            file.write(n++, named(name));
    }
    TempDir dir;
    EventFile file{dir.path()};
};

} // namespace

// Counting alone creates the missing file, empty and readable and writable by its owner only.
TEST_F(EventFileTest, AMissingFileCountsZeroAndIsCreatedPrivate) {
    EXPECT_EQ(file.count(), 0);
    ASSERT_TRUE(fs::exists(file.path()));
    EXPECT_EQ(fs::file_size(file.path()), 0u);
    struct stat st {};
    ASSERT_EQ(stat(file.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// count rounds length/2065 to the nearest whole record: 1032 bytes is just under half a record and
// counts 0, 1033 just over and counts 1; 3097 bytes is 1.4998 records and counts 1, while 3098
// counts 2.
TEST_F(EventFileTest, CountRoundsTheLengthToWholeRecords) {
    const std::pair<std::size_t, int> cases[] = {{0, 0},    {1032, 0}, {1033, 1}, {2065, 1},
                                                 {3097, 1}, {3098, 2}, {6195, 3}};
    for (const auto& [bytes, records] : cases) {
        writeBytes(file.path(), std::string(bytes, 'x'));
        EXPECT_EQ(file.count(), records) << bytes << " bytes";
    }
}

// Record 1 is overwritten in place, so the file stays two records, 4130 bytes, and readAllWhen
// gives each record's time in order.
TEST_F(EventFileTest, WritesInPlaceAppendsAndReadsBack) {
    fill({"one", "two"});
    file.write(1, named("first", 45000.5));
    ASSERT_EQ(file.count(), 2);
    EXPECT_EQ(file.read(1), named("first", 45000.5));
    EXPECT_EQ(file.read(2), named("two"));
    EXPECT_EQ(fs::file_size(file.path()), 2u * 2065);
    EXPECT_EQ(file.readAllWhen(), (std::vector<double>{45000.5, 40000.0}));
}

// Record 0, reads and removals past the end, and a write that would leave a gap all throw and
// change nothing.
TEST_F(EventFileTest, RecordNumbersOutsideTheFileAreRefused) {
    fill({"one"});
    EXPECT_THROW(file.read(0), FileError);
    EXPECT_THROW(file.read(2), FileError);
    EXPECT_THROW(file.write(3, named("gap")), FileError);
    EXPECT_THROW(file.remove(2), FileError);
    EXPECT_EQ(descriptions(file), std::vector<std::string>{"one"});
}

TEST_F(EventFileTest, TheRecordAfterTheLastPossibleIsRefused) {
    // A sparse file of 32767 records.
    { std::ofstream(file.path(), std::ios::binary); }
    // 32767 × 2065 = 67,663,855 bytes, exactly the record cap: appending record 32768 is refused
    // and leaves the count alone, while overwriting record 32767 still works.
    fs::resize_file(file.path(), 32767u * 2065);
    ASSERT_EQ(file.count(), 32767);
    EXPECT_THROW(file.write(32768, named("too many")), FileError);
    EXPECT_EQ(file.count(), 32767);
    file.write(32767, named("last"));
    EXPECT_EQ(trimmedText(file.read(32767).desc), "last");
}

TEST_F(EventFileTest, APartialLastRecordReadsItsMissingBytesAsZero) {
    // A 1033-byte fragment of record 2 counts as a record; it covers the description but ends
    // before when at byte 1054, so the time reads 0.
    writeBytes(file.path(), recordBytes(named("whole")) + recordBytes(named("cut")).substr(0, 1033));
    ASSERT_EQ(file.count(), 2);
    const eventrec cut = file.read(2);
    EXPECT_EQ(trimmedText(cut.desc), "cut");
    EXPECT_EQ(cut.when, 0.0);
    EXPECT_EQ(file.readAllWhen(), (std::vector<double>{40000.0, 0.0}));

    // Appending after it completes it with zeros.
    file.write(3, named("three"));
    EXPECT_EQ(descriptions(file), (std::vector<std::string>{"whole", "cut", "three"}));
}

// Later records move down one number at each removal; removing the last leaves a zero-length file
// and no temporary file.
TEST_F(EventFileTest, RemovalKeepsTheOrderOfTheOthers) {
    fill({"a", "b", "c", "d"});
    file.remove(2);
    EXPECT_EQ(descriptions(file), (std::vector<std::string>{"a", "c", "d"}));
    file.remove(3);
    file.remove(1);
    EXPECT_EQ(descriptions(file), std::vector<std::string>{"c"});
    file.remove(1);
    EXPECT_EQ(file.count(), 0);
    EXPECT_EQ(fs::file_size(file.path()), 0u);
    EXPECT_FALSE(fs::exists(file.tempPath()));
}

// Plants what a removal of record 2 leaves when stopped at each stage of copying the kept records
// to tempPath, deleting the data file and renaming the copy. While the data file exists, a
// leftover copy is discarded, even a complete one; only with the data file gone is the copy taken
// as the file.
TEST_F(EventFileTest, AnInterruptedRemovalLosesNothingWhenReopened) {
    const std::string four =
        recordBytes(named("a")) + recordBytes(named("b")) + recordBytes(named("c")) + recordBytes(named("d"));
    const std::string withoutB = recordBytes(named("a")) + recordBytes(named("c")) + recordBytes(named("d"));
    struct Case {
        const char* stoppedAt;
        bool datExists;
        std::string tmp;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"while copying", true, withoutB.substr(0, 2065 + 700), {"a", "b", "c", "d"}},
        {"before replacing", true, withoutB, {"a", "b", "c", "d"}},
        {"between delete and rename", false, withoutB, {"a", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stoppedAt);
        fs::remove(file.path());
        if (c.datExists)
            writeBytes(file.path(), four);
        writeBytes(file.tempPath(), c.tmp);
        EXPECT_EQ(descriptions(file), c.expected);
        file.remove(1);
        EXPECT_FALSE(fs::exists(file.tempPath()));
        EXPECT_EQ(file.count(), static_cast<int>(c.expected.size()) - 1);
    }
}

// A missing folder, a plain file, a folder standing where the data file goes, and a read-only
// folder: counting and writing each throw, and the message names the data file.
TEST_F(EventFileTest, AFolderThatCannotHoldTheFileIsReported) {
    writeBytes(dir.path() / "plain", "not a folder");
    fs::create_directory(dir.path() / "dat-is-folder");
    fs::create_directory(dir.path() / "dat-is-folder" / EventFile::kFileName);
    std::vector<fs::path> folders = {dir.path() / "missing", dir.path() / "plain", dir.path() / "dat-is-folder"};
    if (geteuid() != 0) { // permissions do not hold the superuser back
        fs::create_directory(dir.path() / "read-only");
        fs::permissions(dir.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
        folders.push_back(dir.path() / "read-only");
    }
    for (const auto& folder : folders) {
        EventFile broken(folder);
        try {
            broken.count();
            ADD_FAILURE() << folder << " gave no error";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(EventFile::kFileName), std::string::npos) << e.what();
        }
        EXPECT_THROW(broken.write(1, named("x")), FileError);
    }
}

// A limit 100 bytes past four records makes the fifth append fail, and the file is left at exactly
// four records, 8260 bytes.
TEST_F(EventFileTest, AFullDiskLeavesTheStoredEventsAsTheyWere) {
    fill({"a", "b", "c", "d"});
    {
        FileSizeLimit limit(4 * 2065 + 100);
        try {
            file.write(5, named("e"));
            ADD_FAILURE() << "the append gave no error";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot write"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(fs::file_size(file.path()), 4u * 2065);
    {
        // Removal must copy three records, 6195 bytes, to the temporary file, which the 4130-byte
        // limit does not allow, so it fails and that copy is removed.
        FileSizeLimit limit(2 * 2065);
        EXPECT_THROW(file.remove(1), FileError);
    }
    EXPECT_FALSE(fs::exists(file.tempPath()));
    EXPECT_EQ(descriptions(file), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// The journal of a write of `after` over record `n` of the file as it is now.
std::string journalFor(const fs::path& path, int n, const eventrec& after) {
    // Stats the file afresh so the journal carries its current device, inode and size, next to the
    // old bytes of record n and the new encoding.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    UndoJournal journal;
    journal.record = static_cast<std::uint32_t>(n);
    journal.file = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    journal.oldFileSize = static_cast<std::uint64_t>(st.st_size);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(journal.offset()));
    in.read(reinterpret_cast<char*>(journal.oldBytes.data()), eventrec::kSize);
    journal.newBytes = after.encode();
    const auto bytes = journal.encode();
    return std::string(bytes.begin(), bytes.end());
}

// Overwrites part of a file in place, as a write stopped part-way leaves it.
void overwrite(const fs::path& path, std::size_t offset, const std::string& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stops a write of record 2 at each point: none, part or all of the journal written, then 0, 1,
// 1000 or all 2065 new bytes over the record at offset 2065. Readers always see the old record and
// leave the journal where it is; the next write restores the record, then deletes the journal
// without raising a notice.
TEST_F(EventFileTest, AWriteStoppedAtAnyPointLeavesTheRecordWholeOld) {
    const eventrec after = named("after", 45000.25);
    const std::string newBytes = recordBytes(after);
    struct Case {
        const char* stoppedAt;
        std::size_t journalBytes; // of the journal that reached the disk
        std::size_t recordBytes;  // of the new record written in place
    };
    const Case cases[] = {
        {"nothing written", 0, 0},
        {"in the journal's first bytes", 3, 0},
        {"in the middle of the journal", 1200, 0},
        {"in its last byte", UndoJournal::kSize - 1, 0},
        {"after the journal", UndoJournal::kSize, 0},
        {"in the record's first bytes", UndoJournal::kSize, 1},
        {"in the middle of the record", UndoJournal::kSize, 1000},
        {"before the journal was dropped", UndoJournal::kSize, 2065},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stoppedAt);
        writeBytes(file.path(), recordBytes(named("one")) + recordBytes(named("before")) + recordBytes(named("three")));
        const std::string journal = journalFor(file.path(), 2, after);
        overwrite(file.path(), 2065, newBytes.substr(0, c.recordBytes));
        if (c.journalBytes > 0)
            writeBytes(file.journalPath(), journal.substr(0, c.journalBytes));
        // Readers see the record as it was, and write nothing.
        EXPECT_EQ(descriptions(file), (std::vector<std::string>{"one", "before", "three"}));
        EXPECT_EQ(fs::exists(file.journalPath()), c.journalBytes > 0);
        // The next write puts it back first.
        file.write(3, named("third"));
        EXPECT_EQ(descriptions(file), (std::vector<std::string>{"one", "before", "third"}));
        EXPECT_FALSE(fs::exists(file.journalPath()));
        EXPECT_TRUE(file.takeNotices().empty());
    }
    // An append that the power cut interrupted is taken back.
    writeBytes(file.path(), recordBytes(named("one")));
    // The journal is taken while the file holds one record, so it notes an old size of 2065; the
    // 700 bytes after it are under half a record and count for nothing.
    const std::string journal = journalFor(file.path(), 2, after);
    writeBytes(file.journalPath(), journal);
    writeBytes(file.path(), recordBytes(named("one")) + newBytes.substr(0, 700));
    EXPECT_EQ(descriptions(file), (std::vector<std::string>{"one"}));
    file.remove(1);
    // Removing the only record leaves an empty file, so the interrupted append's bytes did not
    // survive.
    EXPECT_EQ(fs::file_size(file.path()), 0u);
}

// After each change made behind the journal's back it is not applied: readers see the file as it
// now is, and once replaceAll has run the journal is gone, a file named kSetAsideName exists, and
// exactly one notice names it.
TEST_F(EventFileTest, AJournalIsAppliedOnlyToTheFileItWasWrittenFor) {
    const std::string three = recordBytes(named("one")) + recordBytes(named("two")) + recordBytes(named("three"));
    struct Case {
        const char* what;
        std::function<void()> afterTheCrash;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a backup put in its place",
         [&] {
             writeBytes(dir.path() / "backup",
                        recordBytes(named("b1")) + recordBytes(named("b2")) + recordBytes(named("b3")));
             fs::rename(dir.path() / "backup", file.path());
         },
         {"b1", "b2", "b3"}},
        {"the file shortened", [&] { fs::resize_file(file.path(), 2065); }, {"one"}},
        {"the record changed otherwise",
         [&] { overwrite(file.path(), 2065, recordBytes(named("else"))); },
         {"one", "else", "three"}},
        {"a journal of another kind",
         [&] { writeBytes(file.journalPath(), "KJN1" + std::string(2100, 'x')); },
         {"one", "two", "three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.path() / EventFile::kSetAsideName);
        writeBytes(file.path(), three);
        writeBytes(file.journalPath(), journalFor(file.path(), 2, named("new")));
        c.afterTheCrash();
        EXPECT_EQ(descriptions(file), c.expected);
        file.replaceAll(file.readAll());
        EXPECT_EQ(descriptions(file), c.expected);
        EXPECT_FALSE(fs::exists(file.journalPath()));
        EXPECT_TRUE(fs::exists(dir.path() / EventFile::kSetAsideName));
        const std::vector<std::string> notices = file.takeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(EventFile::kSetAsideName), std::string::npos) << notices[0];
    }
}

// Rewriting the 1500-byte record 2 whole needs 4130 bytes, but the 3865-byte limit stops it 300
// bytes past the old end; size, contents and journal must be as before.
TEST_F(EventFileTest, AWriteThatFailsPartWayLeavesTheRecordWholeOld) {
    // The last record is short: writing it whole runs into the limit after its first bytes.
    writeBytes(file.path(), recordBytes(named("one")) + recordBytes(named("two")).substr(0, 1500));
    const FileContents before = file.readAll();
    {
        FileSizeLimit limit(2065 + 1800);
        EXPECT_THROW(file.write(2, named("TWO")), FileError);
    }
    EXPECT_EQ(fs::file_size(file.path()), 2065u + 1500);
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(fs::exists(file.journalPath()));
}

// Removal, in-place writes and replaceAll all change the link's target and keep the link itself,
// leaving no temporary file beside the target.
TEST_F(EventFileTest, ALinkedFileStaysALink) {
    const fs::path elsewhere = dir.path() / "dotfiles";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "events.dat";
    writeBytes(target, recordBytes(named("a")) + recordBytes(named("b")) + recordBytes(named("c")));
    fs::create_symlink(target, file.path());

    file.remove(2);
    file.write(1, named("A"));
    file.replaceAll(file.readAll());
    EXPECT_TRUE(fs::is_symlink(file.path()));
    EXPECT_EQ(descriptions(file), (std::vector<std::string>{"A", "c"}));
    EXPECT_EQ(fs::file_size(target), 2u * 2065);
    EXPECT_FALSE(fs::exists(elsewhere / EventFile::kTempName));
}

// 1 GiB is about 520,000 records, far past 32767; count, readAll, write and remove all refuse it,
// the message naming the cap and saying the file is untouched, and its size stays.
TEST_F(EventFileTest, AFileBeyondTheLastRecordIsRefusedAndLeftUntouched) {
    // A gigabyte of zeros, as a damaged or foreign file might be (sparse: no disk is used).
    { std::ofstream(file.path(), std::ios::binary); }
    fs::resize_file(file.path(), std::uintmax_t{1} << 30);
    try {
        file.count();
        ADD_FAILURE() << "the file was accepted";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("untouched"), std::string::npos) << e.what();
    }
    EXPECT_THROW(file.readAll(), FileError);
    EXPECT_THROW(file.write(1, named("x")), FileError);
    EXPECT_THROW(file.remove(1), FileError);
    EXPECT_EQ(fs::file_size(file.path()), std::uintmax_t{1} << 30);
}

// readAll keeps the short last record's 1500 bytes, so lacksBytes reports record index 1's days
// byte as absent; replaceAll writes back exactly that length, and under a one-record limit it
// fails, leaving the old contents and no temporary file.
TEST_F(EventFileTest, TheWholeFileIsReadAndReplacedAsItIs) {
    writeBytes(file.path(), recordBytes(named("a")) + recordBytes(named("b")).substr(0, 1500));
    FileContents contents = file.readAll();
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.lastLength, 1500u);
    EXPECT_TRUE(contents.lacksBytes(1, eventrec::kDaysOffset + 1));
    contents.records[0] = named("A").encode();
    file.replaceAll(contents);
    // The short last record stays short: bytes the file never had are not made up.
    EXPECT_EQ(fs::file_size(file.path()), 2065u + 1500);
    EXPECT_EQ(file.readAll(), contents);
    FileContents changed = contents;
    changed.records[1] = named("B").encode();
    {
        FileSizeLimit limit(2065);
        EXPECT_THROW(file.replaceAll(changed), FileError);
    }
    EXPECT_EQ(file.readAll(), contents);
    EXPECT_FALSE(fs::exists(file.tempPath()));
}
