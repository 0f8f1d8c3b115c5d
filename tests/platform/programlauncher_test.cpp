/*
 * Tests ProgramLauncher::start, which takes one command line, a starting directory and a window
 * style number, and returns whether the program could be started. Small shell scripts written into
 * a temporary folder report their working directory and arguments into a file. waitForFile polls
 * for that file because the started program runs apart from the test.
 */
#include "platform/programlauncher.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using kalvor::platform::ProgramLauncher;

namespace {

// The started program runs on its own; its output file shows up when it is done.
std::string waitForFile(const std::filesystem::path& path) {
    // Polls at most 500 times, 10 ms apart, which is about five seconds. On timeout the read
    // yields empty text and the comparison fails.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ProgramLauncher, StartsInTheStartingDirectoryWithQuotedArguments) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "work dir");
    const auto out = dir.path() / "out.txt";
    const auto script = dir.path() / "report args.sh";
    // The script writes "$1.tmp" and then renames it, so the output file appears only once it is
    // complete.
    std::ofstream(script) << "#!/bin/sh\npwd > \"$1.tmp\"; echo \"$2\" >> \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ProgramLauncher launcher;
    // The quotes keep the space in "report args.sh" inside one word. "two  words" reaches the
    // script as a single argument with both spaces kept.
    ASSERT_TRUE(launcher.start("\"" + script.string() + "\" " + out.string() + " \"two  words\"",
                               (dir.path() / "work dir").string(), 2));
    EXPECT_EQ(waitForFile(out), (dir.path() / "work dir").string() + "\ntwo  words\n");
}

TEST(ProgramLauncher, RefusesWhatCannotStart) {
    TempDir dir;
    ProgramLauncher launcher;
    // A missing starting directory, a program that does not exist and a blank command line all
    // return false. An empty directory is accepted.
    EXPECT_FALSE(launcher.start("/bin/true", (dir.path() / "missing").string(), 1));
    EXPECT_FALSE(launcher.start((dir.path() / "no-such-program").string(), "", 1));
    EXPECT_FALSE(launcher.start("   ", "", 1));
    EXPECT_TRUE(launcher.start("/bin/true", "", 1));
}

// Named without a folder, a program in the starting directory is found there before the PATH.
TEST(ProgramLauncher, FindsAProgramInItsStartingDirectory) {
    TempDir dir;
    const auto out = dir.path() / "out.txt";
    const auto script = dir.path() / "report.sh";
    std::ofstream(script) << "#!/bin/sh\necho found > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ASSERT_TRUE(ProgramLauncher().start("report.sh " + out.string(), dir.path().string(), 1));
    EXPECT_EQ(waitForFile(out), "found\n");
}
