#include "platform/singleinstance.h"

#include "support/tempdir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using kalvor::platform::SingleInstance;
using Outcome = SingleInstance::Outcome;
namespace fs = std::filesystem;

TEST(SingleInstance, OneHolderPerDataFolderUntilItEnds) {
    TempDir data, other;
    {
        SingleInstance first(data.path());
        SingleInstance second(data.path());
        SingleInstance elsewhere(other.path());
        EXPECT_EQ(first.acquire(), Outcome::Acquired);
        EXPECT_EQ(second.acquire(), Outcome::HeldByAnother);
        EXPECT_EQ(elsewhere.acquire(), Outcome::Acquired);
        EXPECT_FALSE(fs::exists(data.path() / SingleInstance::kLockName)); // the folder itself is locked
    }
    // A holder that dies without a word leaves the lock free.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance dying(data.path());
        _exit(dying.acquire() == Outcome::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SingleInstance next(data.path());
    EXPECT_EQ(next.acquire(), Outcome::Acquired);
}

// Only a copy that holds the lock makes Kalvor say that one runs already; a folder that refuses
// new files or a lock file Kalvor cannot use are no reason.
TEST(SingleInstance, OnlyARunningCopyCountsAsOne) {
    TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_exec);
    struct Case {
        const char* what;
        bool readOnly;      // the folder refuses new files
        const char* lockAs; // what KALVOR.LCK is: "", "folder", "foreign" (another owner's)
    };
    const Case cases[] = {
        {"a read-only folder", true, ""},
        {"a lock file that is a folder", false, "folder"},
        {"another owner's lock file", true, "foreign"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = tmp.path() / c.what;
        fs::create_directory(data);
        const fs::path lock = data / SingleInstance::kLockName;
        if (std::string(c.lockAs) == "folder")
            fs::create_directory(lock);
        if (std::string(c.lockAs) == "foreign") {
            std::ofstream(lock) << "";
            fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
            if (geteuid() != 0)
                GTEST_SKIP() << "needs a file of another owner";
        }
        const int status = asUnprivileged(data, [&] {
            if (c.readOnly)
                fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
            SingleInstance instance(data);
            return instance.acquire() == Outcome::Acquired;
        });
        EXPECT_EQ(status, 0);
    }
    // A copy of an older Kalvor holds KALVOR.LCK only.
    const fs::path data = tmp.path() / "older copy";
    fs::create_directory(data);
    const int fd = ::open((data / SingleInstance::kLockName).c_str(), O_RDWR | O_CREAT, 0600);
    struct flock held {};
    held.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &held), 0);
    SingleInstance instance(data);
    EXPECT_EQ(instance.acquire(), Outcome::HeldByAnother);
    ::close(fd);
    EXPECT_EQ(instance.acquire(), Outcome::Acquired);
    // A folder that cannot be opened at all is named.
    SingleInstance missing(tmp.path() / "missing");
    EXPECT_EQ(missing.acquire(), Outcome::Failed);
    EXPECT_NE(missing.failure().find("missing"), std::string::npos) << missing.failure();
}
