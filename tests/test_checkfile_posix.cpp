#include "monitor/checkfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

// The file queries on POSIX file systems: links, sparse files, permissions.
namespace {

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
        // A check's one query finds the same.
        const FileState found = probeFile(c.path);
        EXPECT_EQ(found.exists, c.exists) << c.path.toStdString();
        EXPECT_EQ(found.size, c.exists ? c.size : -1) << c.path.toStdString();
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
        const FileState found = probeFile(path("locked.bin"));
        _exit(watchedFileExists(path("locked.bin")) && watchedFileSize(path("locked.bin")) == 42 && found.exists
                    && found.size == 42
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
