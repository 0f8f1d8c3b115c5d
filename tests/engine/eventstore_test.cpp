#include "engine/eventstore.h"
#include "engine/fileerror.h"
#include "engine/recurrence.h"
#include "engine/scheduler.h"

#include "support/fakehost.h"
#include "support/tempdir.h"
#include "support/unprivileged.h"
#include "support/usenglishtext.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

eventrec event(const std::string& desc, int action = DisplayMessage, int rep = Days) {
    eventrec r;
    assignText(r.desc, desc);
    assignText(r.txt, desc);
    assignText(r.extra, action == RunProgram ? "0" : "");
    r.rep = static_cast<std::int16_t>(rep);
    r.occ = 1;
    r.action = static_cast<std::int16_t>(action);
    r.when = *civilToOle({{2026, 3, 4}, 9, 0, 0});
    return r;
}

} // namespace

// An event keeps its identity while others come and go; its record number follows the file.
TEST(EventStore, IdentitiesStayWhileRecordNumbersFollowTheFile) {
    TempDir dir;
    EventStore store(dir.path());
    store.load();
    const EventId a = store.add(event("a")), b = store.add(event("b")), c = store.add(event("c"));
    store.drop(b); // a firing removed it; not stored yet
    EXPECT_EQ(store.recordNumber(c), 2);
    EXPECT_EQ(store.recordNumber(b), 0);
    EXPECT_EQ(EventFile(dir.path()).count(), 3);
    store.store();
    EXPECT_EQ(EventFile(dir.path()).count(), 2);
    EXPECT_EQ(store.ids(), (std::vector<EventId>{a, c}));
    EXPECT_EQ(store.recordNumber(c), 2);
    EXPECT_EQ(trimmedText(store.record(c).desc), "c");
    EXPECT_THROW(store.record(b), FileError);

    // Loaded again, as at the next start: the same events in the same order.
    EventStore again(dir.path());
    again.load();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(trimmedText(again.record(again.ids()[1]).desc), "c");
}

// A data folder that cannot be written still shows its events; Kalvor says that changes cannot be
// stored, refuses the user's changes with a reason, shows messages and starts no program it could
// not note.
TEST(EventStore, AReadOnlyFolderShowsItsEvents) {
    TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path data = tmp.path() / "data";
    fs::create_directory(data);
    const int status = asUnprivileged(data, [&] {
        {
            EventStore writable(data);
            writable.load();
            writable.add(event("Show me", DisplayMessage, Days + kRunIfMissed));
            writable.add(event("Run me", RunProgram, Days + kRunIfMissed));
        }
        fs::remove(data / ActionLog::kFileName);
        fs::permissions(data / EventFile::kFileName, fs::perms::owner_read);
        fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);

        EventStore store(data);
        store.load();
        const std::vector<std::string> notices = store.takeNotices();
        bool refused = false;
        try {
            store.add(event("new"));
        } catch (const FileError&) {
            refused = true;
        }
        FakeClock clock;
        clock.time = civilToSeconds({{2026, 3, 4}, 10, 0, 0});
        FakeHost host;
        RecordingMessages messages;
        FakeStarter starter;
        RecordingMail mail;
        UsEnglishText locale;
        Scheduler scheduler(store, clock, host, messages, starter, mail, locale);
        scheduler.nextmsg();
        const auto said = [&](const std::string& text) {
            return std::any_of(messages.shown.begin(), messages.shown.end(),
                               [&](const auto& m) { return m.text.find(text) != std::string::npos; });
        };
        return store.size() == 2 && refused && notices.size() == 1 &&
               notices[0].find("cannot store changes") != std::string::npos && said("Show me") &&
               said("\"Run me\" was not carried out") && starter.started.empty() && store.hasUnstoredChanges() &&
               host.status == "Next Event: 3/5/26 9:00 AM";
    });
    EXPECT_EQ(status, 0);
}
