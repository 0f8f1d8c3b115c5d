#include "platform/singleinstance.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using kalvor::platform::SingleInstance;

TEST(SingleInstance, OneHolderPerDataFolderUntilItEnds) {
    TempDir data, other;
    {
        SingleInstance first(data.path());
        SingleInstance second(data.path());
        SingleInstance elsewhere(other.path());
        EXPECT_TRUE(first.acquire());
        EXPECT_FALSE(second.acquire());
        EXPECT_TRUE(elsewhere.acquire());
        EXPECT_EQ(std::filesystem::status(data.path() / SingleInstance::kLockName).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A holder that dies without a word leaves the lock free.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance dying(data.path());
        _exit(dying.acquire() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SingleInstance next(data.path());
    EXPECT_TRUE(next.acquire());
}
