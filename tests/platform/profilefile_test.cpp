/*
 * Tests ProfileFile, which reads and writes keys in named sections of an ini-style text file, by
 * checking the bytes it leaves on disk. The first test seeds the file with writeString and then
 * appends text by hand. Reads must then find sections and keys whatever their case and spacing.
 * Writes must replace a value in its own line, add a missing key at the end of its section, and
 * add a missing section at the end of the file. The second test shows that a write cut short by a
 * file size limit leaves the earlier file as it was.
 */
#include "platform/profilefile.h"

#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <QFile>

#include <gtest/gtest.h>

using kalvor::platform::ProfileFile;

TEST(ProfileFile, ReadsAndWritesKeysKeepingTheRestOfTheFile) {
    TempDir dir;
    // The "sub" folder is never created here, so the first successful writeString must create it.
    const QString path = QString::fromStdString((dir.path() / "sub" / "Kalvor.ini").string());
    const ProfileFile profile(path);
    // A file that does not exist yet reads as an empty string, not as a failure.
    EXPECT_EQ(profile.readString(QStringLiteral("Kalvor"), QStringLiteral("Left")), QString());

    {
        // Starting with no file makes its content exactly the [Other] section written next plus
        // the text appended below.
        QFile::remove(path);
        ASSERT_TRUE(profile.writeString(QStringLiteral("Other"), QStringLiteral("Left"), QStringLiteral("7")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("; a comment\n[Kalvor]\n  left = 1200  \nTop=585\n\n[Last]\nx=1\n");
    }
    // "KALVOR" finds [Kalvor], and "  left = 1200  " reads as "1200", with the blanks around key
    // and value dropped.
    EXPECT_EQ(profile.readString(QStringLiteral("KALVOR"), QStringLiteral("Left")), QStringLiteral("1200"));
    EXPECT_EQ(profile.readString(QStringLiteral("Kalvor"), QStringLiteral("Height")), QString());

    // The replaced line is written again as "Left=-15", in the key's given spelling. Height goes
    // after Top=585, ahead of the blank line, and [New] is added after [Last].
    ASSERT_TRUE(profile.writeString(QStringLiteral("Kalvor"), QStringLiteral("Left"), QStringLiteral("-15")));
    ASSERT_TRUE(profile.writeString(QStringLiteral("Kalvor"), QStringLiteral("Height"), QStringLiteral("3750")));
    ASSERT_TRUE(profile.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Other]\nLeft=7\n; a comment\n[Kalvor]\nLeft=-15\nTop=585\nHeight=3750\n\n"
                                         "[Last]\nx=1\n[New]\nk=v\n"));
    // A file created by the writer is unreadable to group and others.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST(ProfileFile, AWriteThatFailsLeavesTheFileAsItWas) {
    TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "Kalvor.ini").string());
    const ProfileFile profile(path);
    // A 200-character value makes the file larger than the 100-byte limit below, so writing it out
    // again must fail.
    ASSERT_TRUE(profile.writeString(QStringLiteral("Kalvor"), QStringLiteral("Left"), QString(200, QLatin1Char('1'))));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray good = before.readAll();
    {
        FileSizeLimit diskFull(100);
        EXPECT_FALSE(profile.writeString(QStringLiteral("Kalvor"), QStringLiteral("Top"), QStringLiteral("585")));
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Byte-for-byte equality: the failed write left nothing half-written.
    EXPECT_EQ(after.readAll(), good);
}
