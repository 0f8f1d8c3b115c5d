/*
 * Tests the script command front end on a temporary data folder, with a fixed clock and no session
 * bus to reach. run rebuilds the environment from the folder and the clock before each command.
 * fileBytes reads the event file, or any named file, as raw bytes, so a test can prove that a
 * refused command left the file untouched. The cases cover work on the file alone, a running copy
 * that holds the lock but cannot be reached, and an interrupted action left for Kalvor to settle.
 */
#include "cli/scriptcommand.h"

#include "engine/eventfile.h"
#include "engine/eventstore.h"
#include "engine/scriptaccess.h"
#include "platform/singleinstance.h"

#include "support/fakehost.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace kalvor;

namespace {

class ScriptCommandTest : public ::testing::Test {
protected:
    ScriptCommandTest() {
        // No bus to reach: the commands work on the file, or find a Kalvor out of reach.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", (dir.path() / "no-runtime").c_str(), 1);
        // The current time is fixed, so each test's times fall on the same side of it on every
        // run.
        clock.time = civilToSeconds({{2026, 12, 13}, 10, 44, 0});
    }
    int run(std::vector<std::string> words) {
        // Rebuilt before each command, as the exact checks on out after successive runs require.
        environment = {dir.path(), &clock, {}, {}};
        return cli::runScriptCommand(words, environment);
    }
    std::string fileBytes(const std::filesystem::path& file = {}) const {
        // With no file given, reads the event file in the data folder.
        std::ifstream in(file.empty() ? dir.path() / EventFile::kFileName : file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempDir dir;
    FakeClock clock;
    cli::ScriptEnvironment environment;
};

} // namespace

TEST_F(ScriptCommandTest, WithoutKalvorTheCommandsWorkOnTheFile) {
    // On an empty folder, next reports NoneFound rather than Done.
    EXPECT_EQ(run({"next"}), cli::NoneFound);
    EXPECT_EQ(environment.out, "No Events\n");
    EXPECT_EQ(run({"add", "Tea", "--message", "ready", "--at", "2026-12-24 18:00", "--every", "1", "days"}), cli::Done);
    // add prints the new event's number, here 1.
    EXPECT_EQ(environment.out, "1\n");
    EXPECT_EQ(run({"next"}), cli::Done);
    EXPECT_EQ(environment.out, "2026-12-24 18:00  Tea\n");
    EXPECT_EQ(run({"list"}), cli::Done);
    EXPECT_EQ(environment.out, "    1  2026-12-24 18:00  message  Tea  (every 1 days)\n");
    // remove takes a number alone: an extra option, or a word that is not a number, is refused.
    EXPECT_EQ(run({"remove", "1", "--description", "Coffee"}), cli::Refused);
    EXPECT_EQ(run({"remove", "x"}), cli::Refused);
    EXPECT_EQ(run({"list", "--ics"}), cli::Refused);
    EXPECT_EQ(environment.err, "kalvor: unknown argument for list: '--ics'\n");
    const auto calendar = dir.path() / "kalvor.ics";
    EXPECT_EQ(run({"export", calendar.string()}), cli::Done);
    // The exported calendar is readable and writable by its owner only, and it begins with the
    // calendar header line.
    EXPECT_EQ(std::filesystem::status(calendar).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(fileBytes(calendar).rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    // A folder that does not exist makes the export fail, with the reason on err, rather than be
    // refused.
    EXPECT_EQ(run({"export", (dir.path() / "missing" / "kalvor.ics").string()}), cli::Failed);
    EXPECT_EQ(environment.err.rfind("kalvor: cannot write ", 0), 0u) << environment.err;
    EXPECT_EQ(run({"remove", "1"}), cli::Done);
    EXPECT_EQ(EventFile(dir.path()).count(), 0);
    // --help after a command succeeds and prints the whole usage text.
    EXPECT_EQ(run({"add", "--help"}), cli::Done);
    EXPECT_EQ(environment.out, cli::kScriptUsage);
}

// A Kalvor holds the lock but cannot be reached: nothing is written, and reading still works.
TEST_F(ScriptCommandTest, AKalvorOutOfReachGetsNothingWritten) {
    ASSERT_EQ(run({"add", "Kept", "--message", "x"}), cli::Done);
    const std::string before = fileBytes();
    // This process takes the lock, so the command finds a running copy and, with no bus, cannot
    // reach it.
    platform::SingleInstance running(dir.path());
    ASSERT_EQ(running.acquire(), platform::SingleInstance::Outcome::Acquired);
    EXPECT_EQ(run({"add", "Lost", "--message", "x"}), cli::Failed);
    EXPECT_NE(environment.err.find("cannot be reached"), std::string::npos) << environment.err;
    EXPECT_NE(environment.err.find("Nothing was changed."), std::string::npos);
    // remove fails the same way, and the file's bytes stay exactly as they were.
    EXPECT_EQ(run({"remove", "1"}), cli::Failed);
    EXPECT_EQ(fileBytes(), before);
    // Reading works while the lock is held: list --json still shows the kept event.
    EXPECT_EQ(run({"list", "--json"}), cli::Done);
    EXPECT_NE(environment.out.find("\"Kept\""), std::string::npos);
    // Unlike list, show fails while another copy holds the lock.
    EXPECT_EQ(run({"show"}), cli::Failed);
}

// The last run was cut short while it carried out an event: a change now would take the note
// that keeps the next start from carrying it out again, so none is made.
TEST_F(ScriptCommandTest, AnActionCutShortIsLeftForKalvorToSettle) {
    ASSERT_EQ(run({"add", "Backup", "--run", "backup.sh", "--at", "2026-12-13 10:00", "--run-if-missed"}), cli::Done);
    {
        // The store lives in its own scope, so it is destroyed before the command runs.
        EventStore store(dir.path());
        store.load();
        store.markAction(store.ids().front()); // started, and then the power went
    }
    const std::string before = fileBytes();
    EXPECT_EQ(run({"add", "Other", "--message", "x"}), cli::Failed);
    // The error names the event that was being carried out.
    EXPECT_NE(environment.err.find("carrying out \"Backup\""), std::string::npos) << environment.err;
    EXPECT_EQ(fileBytes(), before);
    EventStore next(dir.path());
    next.load();
    // The interrupted mark survives into the next load, so Kalvor can still settle the action.
    EXPECT_EQ(next.takeInterruptedActions().size(), 1u);
}
