/*
 * Checks that dataFolder and configFolder resolve to a Kalvor folder under XDG_DATA_HOME and
 * XDG_CONFIG_HOME and create it with mode 0700 even under a zero umask, restoring the environment
 * and umask before any assertion.
 */
#include "platform/datafolder.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>

TEST(DataFolder, DataAndSettingsFoldersAreMadePrivateWhateverTheUmask) {
    TempDir home;
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path() / "data").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.path() / "config").string()));
    // With umask 0 nothing is masked away, so the 0700 check below passes only if the folders are
    // restricted explicitly.
    const mode_t savedMask = umask(0);
    const auto data = kalvor::platform::dataFolder();
    const auto config = kalvor::platform::configFolder();
    // Restored before the checks because a failing ASSERT returns early.
    umask(savedMask);
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);

    EXPECT_EQ(data, home.path() / "data" / "Kalvor");
    EXPECT_EQ(config, home.path() / "config" / "Kalvor");
    for (const auto& folder : {data, config}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Masking with 0777 drops the file-type bits.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}
