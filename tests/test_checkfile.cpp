#include "common/exception.h"
#include "monitor/checkfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

// One check with the file queries under the test's control; records what it did.
struct Probe
{
    std::optional<qint64> size; // nullopt: no file
    qint64 sizeAfterExists = -2; // != -2: the size query sees this instead (file vanished)
    bool executeTicked = false;
    bool commandFails = false;

    QStringList events;

    void check(qint64& lastSize)
    {
        FileState found;
        if (size)
            found = { true, sizeAfterExists != -2 ? sizeAfterExists : *size };
        CheckContext context;
        context.logMessage = [this](const QString& m) { events << QStringLiteral("log ") + m; };
        context.showVerdict = [this](Verdict v) { events << (v == Verdict::Good ? "good" : "bad"); };
        context.executeCommandTicked = [this] { return executeTicked; };
        context.runCommand = [this] {
            events << "run";
            if (commandFails)
                throw EProcess(QStringLiteral("Failed to execute x : 2"));
        };
        checkGrowth(found, lastSize, context);
    }
};

TEST(CheckFile, VerdictTable)
{
    struct Case
    {
        const char* name;
        qint64 lastSize;
        std::optional<qint64> size;
        qint64 sizeAfterExists;
        QStringList events;
        qint64 lastSizeAfter;
    };
    const qint64 big = 5LL * 1024 * 1024 * 1024 + 7;
    const Case cases[] = {
        { "first check against 0", 0, 5120, -2, { "log size:5120 delta:5120", "good" }, 5120 },
        { "empty file first", 0, 0, -2, { "log size:0 delta:0 - Could be a problem here!!!", "bad" }, 0 },
        { "grew", 4096, 5120, -2, { "log size:5120 delta:1024", "good" }, 5120 },
        { "equal", 4096, 4096, -2, { "log size:4096 delta:0 - Could be a problem here!!!", "bad" }, 4096 },
        { "smaller", 900, 300, -2, { "log size:300 delta:-600 - Could be a problem here!!!", "bad" }, 300 },
        { "missing", 4096, std::nullopt, -2, { "log File Not Found" }, 4096 },
        { "vanished between queries", 4096, 4096, -1, { "log size:-1 delta:-4097 - Could be a problem here!!!", "bad" },
            -1 },
        { "reappears empty after -1", -1, 0, -2, { "log size:0 delta:1", "good" }, 0 },
        { "above 4 GiB, grew", 4LL << 30, big, -2,
            { QStringLiteral("log size:%1 delta:%2").arg(big).arg(big - (4LL << 30)), "good" }, big },
        { "above 4 GiB, stalled", big, big, -2,
            { QStringLiteral("log size:%1 delta:0 - Could be a problem here!!!").arg(big), "bad" }, big },
    };
    for (const Case& c : cases) {
        Probe probe;
        probe.size = c.size;
        probe.sizeAfterExists = c.sizeAfterExists;
        qint64 lastSize = c.lastSize;
        probe.check(lastSize);
        EXPECT_EQ(probe.events, c.events) << c.name;
        EXPECT_EQ(lastSize, c.lastSizeAfter) << c.name;
    }
}

TEST(CheckFile, BadVerdictRunsTheCommandOnlyWhenTickedAndAfterTheVerdictIsShown)
{
    Probe ticked;
    ticked.size = 10;
    ticked.executeTicked = true;
    qint64 lastSize = 10;
    ticked.check(lastSize);
    EXPECT_EQ(ticked.events, QStringList({ "log size:10 delta:0 - Could be a problem here!!!", "bad", "run" }));

    Probe grew;
    grew.size = 11;
    grew.executeTicked = true;
    grew.check(lastSize);
    EXPECT_FALSE(grew.events.contains("run"));

    Probe unticked;
    unticked.size = 11;
    unticked.check(lastSize);
    EXPECT_FALSE(unticked.events.contains("run"));
}

TEST(CheckFile, FailedLaunchKeepsTheLastSize)
{
    Probe probe;
    probe.size = 300;
    probe.executeTicked = true;
    probe.commandFails = true;
    qint64 lastSize = 900;
    EXPECT_THROW(probe.check(lastSize), EProcess);
    EXPECT_EQ(probe.events, QStringList({ "log size:300 delta:-600 - Could be a problem here!!!", "bad", "run" }));
    EXPECT_EQ(lastSize, 900);
}

class FileQueries : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void write(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(FileQueries, ExistenceAndSizeTable)
{
    write("plain.txt", "hello");
    write("grüße.log", "abc");
    write("star*name", "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_EQ(::symlink("plain.txt", path("link").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("nowhere", path("dangling").toUtf8().constData()), 0);

    struct Case
    {
        QString path;
        bool exists;
        qint64 size;
    };
    const Case cases[] = {
        { path("plain.txt"), true, 5 },
        { path("grüße.log"), true, 3 },
        { path("link"), true, 5 }, // both queries follow the link
        { path("dangling"), false, -1 },
        { path("missing"), false, -1 },
        { path("folder"), false, -2 }, // a folder is never a file, whatever its entry's size
        { QString(), false, -1 },
        { path("star*name"), false, 1 }, // wildcards are never a file
        { path("plain.tx?"), false, -1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(watchedFileExists(c.path), c.exists) << c.path.toStdString();
        if (c.size != -2) {
            EXPECT_EQ(watchedFileSize(c.path), c.size) << c.path.toStdString();
        }
    }
}

TEST_F(FileQueries, SparseFileAbove4GiBShowsItsFullSize)
{
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 1;
    QFile f(path("sparse.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    if (!f.resize(size))
        GTEST_SKIP() << "this file system cannot hold a sparse file of 5 GiB";
    f.close();
    EXPECT_TRUE(watchedFileExists(path("sparse.bin")));
    EXPECT_EQ(watchedFileSize(path("sparse.bin")), size);
}

TEST_F(FileQueries, QueriesDoNotOpenTheFile)
{
    // A file nobody may open is still found and measured: only its directory entry is read.
    write("locked.bin", QByteArray(42, 'x'));
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeGroup
            | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path("locked.bin"), QFileDevice::Permissions()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        // Make sure the file really cannot be opened by this user.
        if (QFile(path("locked.bin")).open(QIODevice::ReadOnly))
            _exit(4);
        _exit(watchedFileExists(path("locked.bin")) && watchedFileSize(path("locked.bin")) == 42 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
