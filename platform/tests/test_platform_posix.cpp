// What only POSIX systems can show: FIFOs, file permissions and owners, hard links, and a
// full disk made small with a file size limit.
#include "platform/platform.h"
#include "platform/tests/testsupport.h"
#include "platform/tests/testsupport_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

struct stat statusOf(const std::string& path)
{
    struct stat st
    { };
    ::stat(path.c_str(), &st);
    return st;
}

TEST(NonRegularFiles, AFifoNamedLikeOurFilesIsRefusedWithoutWaiting)
{
    const TempDir dir;
    const std::string ini = dir.file("growmeter.ini");
    const std::string log = dir.file("growmeter.log");
    ASSERT_EQ(::mkfifo(ini.c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
    // Each call runs in a child with a deadline: one that waits fails instead of hanging.
    const auto refused = [](const std::function<bool()>& call) {
        return runInChild([&] { return call() ? 1 : 0; }, { .deadlineMilliseconds = 5000 });
    };
    EXPECT_EQ(refused([&] { return platform::readFile(ini).status != platform::ReadStatus::unreadable; }), 0);
    EXPECT_EQ(refused([&] { return platform::replaceFile(ini, "x\r\n"); }), 0);
    EXPECT_EQ(refused([&] { return platform::appendToFile(log, "line\r\n"); }), 0);

    // With a reader at the other end a write would get through at once: still refused.
    const int iniReader = ::open(ini.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int logReader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(iniReader, 0);
    ASSERT_GE(logReader, 0);
    EXPECT_EQ(refused([&] { return platform::replaceFile(ini, "x\r\n"); }), 0);
    EXPECT_EQ(refused([&] { return platform::appendToFile(log, "line\r\n"); }), 0);
    char byte;
    EXPECT_LE(::read(iniReader, &byte, 1), 0);
    EXPECT_LE(::read(logReader, &byte, 1), 0);
    ::close(iniReader);
    ::close(logReader);
}

TEST(ReadFile, AnEntryThatCannotBeReadIsUnreadableAndOneThatCannotBeSeenIsMissing)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.ini");
    writeFile(path, "[TApplication.Form1]\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ASSERT_EQ(::mkdir(dir.file("closed").c_str(), 0700), 0);
    writeFile(dir.file("closed/growmeter.ini"), "x");
    EXPECT_EQ(
        runUnprivileged([&] { return int(platform::readFile(path).status); }), int(platform::ReadStatus::unreadable));
    EXPECT_EQ(runUnprivileged([&] { return int(platform::readFile(dir.file("closed/growmeter.ini")).status); }),
        int(platform::ReadStatus::missing));
}

TEST(Folders, AMadeFolderHasTheModeAskedForAndAFolderOfOthersIsNotOurs)
{
    const TempDir dir;
    const std::string folder = dir.file("state");
    ASSERT_TRUE(platform::makeDirectory(folder, 0700));
    EXPECT_EQ(statusOf(folder).st_mode & 07777, 0700U);
    EXPECT_EQ(runUnprivileged([&] { return platform::canWriteOrCreate(folder + "/growmeter.ini") ? 1 : 0; }), 0);
}

// The settings file as a user may find it: writable, but not replaceable by a rename
// without losing something. Its content must change all the same, in place, and
// keep what a rename would lose.
TEST(ReplaceFile, AWritableFileIsRewrittenInPlaceWhereARenameWouldLoseSomething)
{
    struct Case
    {
        const char* name;
        uid_t folderOwner;
        uid_t fileOwner;
        mode_t fileMode;
        bool secondLink;
    };
    const Case cases[] = {
        { "folder the user cannot write", 0, nobody, 0644, false },
        { "file with a second link", nobody, nobody, 0644, true },
        { "file owned by another user", nobody, 0, 0666, false },
    };
    const std::string old = std::string(300, 'o') + "\r\n";
    const std::string fresh = "[TApplication.Form1]\r\nEdit1_Text=new\r\n";
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string folder = dir.file("app");
        const std::string path = folder + "/growmeter.ini";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        writeFile(path, old);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        if (c.secondLink) {
            ASSERT_EQ(::link(path.c_str(), (folder + "/other.ini").c_str()), 0);
        }
        const ino_t inode = statusOf(path).st_ino;

        EXPECT_EQ(runUnprivileged([&] { return platform::replaceFile(path, fresh) ? 0 : 1; }), 0) << c.name;
        EXPECT_EQ(contents(path), fresh) << c.name;
        const struct stat now = statusOf(path);
        EXPECT_EQ(now.st_ino, inode) << c.name;
        EXPECT_EQ(now.st_uid, c.fileOwner) << c.name;
        EXPECT_EQ(now.st_mode & 07777, c.fileMode) << c.name;
        if (c.secondLink) {
            EXPECT_EQ(contents(folder + "/other.ini"), fresh) << c.name;
        }
        EXPECT_FALSE(platform::fileExists(path + ".tmp")) << c.name;
    }
}

TEST(ReplaceFile, ARenameKeepsOwnerAndPermissions)
{
    // Root saving a user's file hands it back to the user.
    const TempDir dir;
    const std::string path = dir.file("growmeter.ini");
    writeFile(path, "old\r\n");
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const ino_t inode = statusOf(path).st_ino;
    ASSERT_TRUE(platform::replaceFile(path, "new\r\n"));
    EXPECT_EQ(contents(path), "new\r\n");
    const struct stat now = statusOf(path);
    EXPECT_NE(now.st_ino, inode) << "replaced by rename";
    EXPECT_EQ(now.st_uid, nobody);
    EXPECT_EQ(now.st_gid, nobody);
    EXPECT_EQ(now.st_mode & 07777, 0640U);
}

TEST(ReplaceFile, LinkedFileIsReplacedAndTheLinkKept)
{
    const TempDir dir;
    writeFile(dir.file("real.ini"), "old\r\n");
    ASSERT_EQ(::symlink("real.ini", dir.file("growmeter.ini").c_str()), 0);
    ASSERT_TRUE(platform::replaceFile(dir.file("growmeter.ini"), "new\r\n"));
    EXPECT_EQ(contents(dir.file("real.ini")), "new\r\n");
    struct stat link;
    ASSERT_EQ(::lstat(dir.file("growmeter.ini").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// A link whose file is not made yet (into a sync folder, say) gets that file made where it
// points; one into a folder that is not there (a drive not mounted) is no file to write.
// The link itself is never replaced.
TEST(ReplaceFile, ALinkToAFileNotMadeYetKeepsPointingThere)
{
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sync").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sync/growmeter.ini", dir.file("growmeter.ini").c_str()), 0);
    // A chain of links, the last one absolute.
    ASSERT_EQ(::symlink(dir.file("sync/chained.ini").c_str(), dir.file("sync/last-link.ini").c_str()), 0);
    ASSERT_EQ(::symlink("sync/last-link.ini", dir.file("chained.ini").c_str()), 0);
    ASSERT_EQ(::symlink("unmounted/growmeter.ini", dir.file("away.ini").c_str()), 0);

    ASSERT_TRUE(platform::replaceFile(dir.file("growmeter.ini"), "new\r\n"));
    EXPECT_EQ(contents(dir.file("sync/growmeter.ini")), "new\r\n");
    ASSERT_TRUE(platform::replaceFile(dir.file("chained.ini"), "chained\r\n"));
    EXPECT_EQ(contents(dir.file("sync/chained.ini")), "chained\r\n");
    EXPECT_FALSE(platform::replaceFile(dir.file("away.ini"), "lost\r\n"));
    for (const char* link : { "growmeter.ini", "chained.ini", "sync/last-link.ini", "away.ini" }) {
        struct stat st;
        ASSERT_EQ(::lstat(dir.file(link).c_str(), &st), 0) << link;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is no link any more";
    }
}

// A disk that fills up in the middle of a write, made with a file size limit: the file
// keeps its old content whole, whichever way it is written.
TEST(ReplaceFile, AFullDiskKeepsTheOldContent)
{
    const std::string old = std::string(100, 'o');
    const std::string fresh = std::string(300, 'n');
    for (const bool inPlace : { false, true }) {
        const TempDir dir;
        const std::string folder = dir.file("app");
        const std::string path = folder + "/growmeter.ini";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        writeFile(path, old);
        // A folder the user cannot write makes the rewrite happen in place.
        ASSERT_EQ(::chown(folder.c_str(), inPlace ? 0 : nobody, inPlace ? 0 : nobody), 0);
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        const int result = runInChild(
            [&] { return platform::replaceFile(path, fresh) ? 1 : 0; }, { .unprivileged = true, .fileSizeLimit = 150 });
        EXPECT_EQ(result, 0) << (inPlace ? "in place" : "by rename");
        EXPECT_EQ(contents(path), old) << (inPlace ? "in place" : "by rename");
        EXPECT_FALSE(platform::fileExists(path + ".tmp"));
    }
}

TEST(AppendToFile, AnEntryThatDoesNotFitIsTakenBackWhole)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.log");
    const std::string earlier = "2026/12/16 02:10:00:000 size:100 delta:100\r\n";
    writeFile(path, earlier);
    const std::string entry = "2026/12/16 02:10:01:000 size:100 delta:0 - Could be a problem here!!!\r\n";
    // Room for 18 more bytes only.
    const int result = runInChild([&] { return platform::appendToFile(path, entry) ? 1 : 0; },
        { .fileSizeLimit = (long long)earlier.size() + 18 });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(contents(path), earlier);
    // Space again: the next entry starts on a line of its own.
    EXPECT_TRUE(platform::appendToFile(path, entry));
    EXPECT_EQ(contents(path), earlier + entry);
}

TEST(StartProcess, AnEndedChildIsSignalledAndCollected)
{
    const platform::Started started = platform::startProcess("true");
    ASSERT_EQ(started.error, 0);
    const platform::ChildWatch watch = platform::watchChild(started.processId);
    if (watch.method == platform::ChildWatch::Method::descriptor) {
        pollfd readable { watch.descriptor, POLLIN, 0 };
        EXPECT_EQ(::poll(&readable, 1, 10000), 1);
        EXPECT_TRUE(platform::collectChild(started.processId));
    } else {
        EXPECT_TRUE(waitUntil([&] { return platform::collectChild(started.processId); }));
    }
    platform::closeChildWatch(watch);
    // Nothing is left of it to collect.
    EXPECT_EQ(::waitpid(pid_t(started.processId), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The base-directory variables as they stand, unset ones empty.
TEST(UserFolders, HomeAndTheXdgVariables)
{
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const std::optional<std::string> home = saved("HOME"), config = saved("XDG_CONFIG_HOME"),
                                     state = saved("XDG_STATE_HOME");
    ::setenv("HOME", "/home/j\u00f8rgen", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::unsetenv("XDG_STATE_HOME");
    const platform::UserFolders folders = platform::userFolders();
    restore("HOME", home);
    restore("XDG_CONFIG_HOME", config);
    restore("XDG_STATE_HOME", state);

    EXPECT_EQ(folders.home, "/home/j\u00f8rgen");
    EXPECT_EQ(folders.config, "/cfg");
    EXPECT_EQ(folders.state, "");
    EXPECT_EQ(folders.program, "growmeter");
    EXPECT_EQ(folders.installFolder, "");
}

} // namespace
