#include "common/filelocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

TEST(FileLocations, SettingsFileReplacesTheExtension)
{
    const std::pair<QString, QString> cases[] = {
        { u"/opt/tools/growmeter"_s, u"/opt/tools/growmeter.ini"_s },
        { u"/opt/my.tools/growmeter"_s, u"/opt/my.tools/growmeter.ini"_s },
        { u"/opt/tools/growmeter.bin"_s, u"/opt/tools/growmeter.ini"_s },
        { u"/opt/tools/grow.meter.exe"_s, u"/opt/tools/grow.meter.ini"_s },
        { u"C:\\Tools\\monitor.exe"_s, u"C:\\Tools\\monitor.ini"_s },
        { u"C:\\my.tools\\monitor"_s, u"C:\\my.tools\\monitor.ini"_s },
        { u"a.b:c"_s, u"a.b:c.ini"_s },
        { u"/opt/tools/.hidden"_s, u"/opt/tools/.ini"_s },
    };
    for (const auto& [exe, ini] : cases)
        EXPECT_EQ(settingsFilePath(exe), ini) << exe.toStdString();
}

TEST(FileLocations, LogFileAppendsToTheWholePath)
{
    EXPECT_EQ(logFilePath(QStringLiteral("/opt/tools/growmeter")), QStringLiteral("/opt/tools/growmeter.log"));
    EXPECT_EQ(logFilePath(QStringLiteral("/opt/tools/monitor.exe")), QStringLiteral("/opt/tools/monitor.exe.log"));
}

TEST(FileLocations, BothBesideTheExecutable)
{
    const FileLocations files = filesBesideExecutable(u"/home/ann/tools/growmeter"_s);
    EXPECT_EQ(files.settingsFile, u"/home/ann/tools/growmeter.ini"_s);
    EXPECT_EQ(files.logFile, u"/home/ann/tools/growmeter.log"_s);
}

TEST(FileLocations, Rule)
{
    struct Case
    {
        const char* name;
        QString executable;
        QString binDir;
        UserEnvironment environment;
        // The one settings file that is there or can be created.
        QString usable;
        FileLocations expected;
    };
    const UserEnvironment plain { u"/home/ann"_s, {}, {} };
    const FileLocations userFolders { u"/home/ann/.config/growmeter/growmeter.ini"_s,
        u"/home/ann/.local/state/growmeter/growmeter.log"_s, u"/home/ann/.config"_s, u"/home/ann/.local/state"_s };
    const Case cases[] = {
        { "portable folder", u"/home/ann/tools/growmeter"_s, u"/usr/bin"_s, plain, u"/home/ann/tools/growmeter.ini"_s,
            { u"/home/ann/tools/growmeter.ini"_s, u"/home/ann/tools/growmeter.log"_s, {}, {} } },
        { "no settings file beside, none can be made", u"/home/ann/tools/growmeter"_s, u"/usr/bin"_s, plain,
            u"/home/ann/tools/other.ini"_s, userFolders },
        { "folder with extension", u"/srv/my.tools/monitor"_s, u"/usr/bin"_s, plain, u"/srv/my.tools/monitor.ini"_s,
            { u"/srv/my.tools/monitor.ini"_s, u"/srv/my.tools/monitor.log"_s, {}, {} } },
        { "install prefix bin folder, writable all the same", u"/usr/bin/growmeter"_s, u"/usr/bin"_s, plain,
            u"/usr/bin/growmeter.ini"_s, userFolders },
        { "install prefix given with a slash", u"/usr/bin/growmeter"_s, u"/usr/bin/"_s, plain,
            u"/usr/bin/growmeter.ini"_s, userFolders },
        { "another bin folder, writable", u"/usr/local/bin/growmeter"_s, u"/usr/bin"_s, plain,
            u"/usr/local/bin/growmeter.ini"_s,
            { u"/usr/local/bin/growmeter.ini"_s, u"/usr/local/bin/growmeter.log"_s, {}, {} } },
        { "no install prefix known", u"/usr/bin/growmeter"_s, {}, plain, u"/usr/bin/growmeter.ini"_s,
            { u"/usr/bin/growmeter.ini"_s, u"/usr/bin/growmeter.log"_s, {}, {} } },
        { "renamed copy keeps its own names", u"/opt/gm/gm.bin"_s, u"/usr/bin"_s, plain, {},
            { u"/home/ann/.config/growmeter/gm.ini"_s, u"/home/ann/.local/state/growmeter/gm.bin.log"_s,
                u"/home/ann/.config"_s, u"/home/ann/.local/state"_s } },
        { "XDG folders set", u"/usr/bin/growmeter"_s, u"/usr/bin"_s, { u"/home/ann"_s, u"/cfg/"_s, u"/var/st"_s }, {},
            { u"/cfg/growmeter/growmeter.ini"_s, u"/var/st/growmeter/growmeter.log"_s, u"/cfg"_s, u"/var/st"_s } },
        { "XDG folders relative are ignored", u"/usr/bin/growmeter"_s, u"/usr/bin"_s,
            { u"/home/ann"_s, u"cfg"_s, u"./st"_s }, {}, userFolders },
        { "HOME unset: files stay beside", u"/usr/bin/growmeter"_s, u"/usr/bin"_s, {}, {},
            { u"/usr/bin/growmeter.ini"_s, u"/usr/bin/growmeter.log"_s, {}, {} } },
        { "HOME relative, one XDG folder set", u"/usr/bin/growmeter"_s, u"/usr/bin"_s, { u"home"_s, {}, u"/var/st"_s },
            {}, { u"/usr/bin/growmeter.ini"_s, u"/var/st/growmeter/growmeter.log"_s, {}, u"/var/st"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileLocations got = fileLocations(
            c.executable, c.binDir, c.environment, [&](const QString& file) { return file == c.usable; });
        EXPECT_EQ(got.settingsFile, c.expected.settingsFile);
        EXPECT_EQ(got.logFile, c.expected.logFile);
        EXPECT_EQ(got.settingsBase, c.expected.settingsBase);
        EXPECT_EQ(got.logBase, c.expected.logBase);
    }
}

// Permissions do not stop root: the real folders are tried by an unprivileged child.
TEST(FileLocations, RuleOnRealFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
    }
    struct Case
    {
        const char* name;
        bool settingsFile;
        mode_t fileMode, folderMode;
        bool beside;
    };
    const Case cases[] = {
        { "portable folder writable", false, 0, 0755, true },
        { "settings file writable in a read-only folder", true, 0644, 0555, true },
        { "read-only folder without a settings file", false, 0, 0555, false },
        { "read-only settings file in a writable folder", true, 0444, 0755, true },
        { "read-only settings file in a read-only folder", true, 0444, 0555, true },
        { "unreadable settings file in a read-only folder", true, 0000, 0555, true },
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0)
            _exit(255);
        int failed = 0;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const Case& c = cases[i];
            const QString folder = dir.filePath(QString::number(i));
            const QString exe = folder + u"/growmeter"_s;
            QDir().mkdir(folder);
            if (c.settingsFile) {
                QFile(exe + u".ini"_s).open(QIODevice::WriteOnly);
                ::chmod(QFile::encodeName(exe + u".ini"_s).constData(), c.fileMode);
            }
            ::chmod(QFile::encodeName(folder).constData(), c.folderMode);
            const FileLocations got
                = fileLocations(exe, u"/usr/bin"_s, { u"/home/ann"_s, {}, {} }, &settingsFileUsable);
            const bool beside = got.settingsFile == exe + u".ini"_s && got.logFile == exe + u".log"_s;
            const bool user = got.settingsFile == u"/home/ann/.config/growmeter/growmeter.ini"_s;
            if (!(c.beside ? beside : user))
                failed |= 1 << i;
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        }
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255) << "could not become an unprivileged user";
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_FALSE(WEXITSTATUS(status) & (1 << i)) << cases[i].name;
}

class MakeFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mask = ::umask(022);
    }
    void TearDown() override { ::umask(mask); }

    static mode_t modeOf(const QString& path)
    {
        struct stat info = {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    QTemporaryDir dir;
    mode_t mask = 0;
};

TEST_F(MakeFolder, BaseFoldersPrivateOwnFolderWithTheUsersModes)
{
    const QString base = dir.filePath(u"home/.local/state"_s);
    const QString log = base + u"/growmeter/growmeter.log"_s;
    ASSERT_TRUE(QDir().mkdir(dir.filePath(u"home"_s)));
    ::umask(027);
    EXPECT_TRUE(makeFolderFor(log, base));
    EXPECT_EQ(modeOf(dir.filePath(u"home/.local"_s)), 0700u);
    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(base + u"/growmeter"_s), 0750u);
    // Made once: a later call leaves the folders as the user changed them.
    ASSERT_EQ(::chmod(QFile::encodeName(base + u"/growmeter"_s).constData(), 0700), 0);
    EXPECT_TRUE(makeFolderFor(log, base));
    EXPECT_EQ(modeOf(base + u"/growmeter"_s), 0700u);
}

TEST_F(MakeFolder, ExistingBaseKeepsItsModes)
{
    const QString base = dir.filePath(u"config"_s);
    ASSERT_TRUE(QDir().mkdir(base));
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    EXPECT_TRUE(makeFolderFor(base + u"/growmeter/growmeter.ini"_s, base));
    EXPECT_EQ(modeOf(base), 0755u);
    EXPECT_EQ(modeOf(base + u"/growmeter"_s), 0755u);
}

TEST_F(MakeFolder, NothingBesideTheExecutableAndAFileInTheWayFails)
{
    const QString beside = dir.filePath(u"sub/growmeter.log"_s);
    EXPECT_TRUE(makeFolderFor(beside, QString()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"sub"_s)));

    const QString base = dir.filePath(u"state"_s);
    QFile blocker(base);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(makeFolderFor(base + u"/growmeter/growmeter.log"_s, base));
    EXPECT_TRUE(QFileInfo(base).isFile());
}

} // namespace
