#include "common/exception.h"
#include "monitor/commandrunner.h"
#include "tests/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QString launchError(const QString& line)
{
    TProcess process;
    try {
        RunCommand(process, line);
    } catch (const EProcess& e) {
        return e.message();
    }
    return QStringLiteral("<started>");
}

TEST(RunCommand, RefusalsCarryTheLineAndTheSystemsCode)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath(QStringLiteral("data.txt"));
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();

    EXPECT_EQ(launchError(QString()), QStringLiteral("Cannot execute empty command-line"));
    EXPECT_EQ(launchError(QStringLiteral("no-such-program-4711 --flag")),
        QStringLiteral("Failed to execute no-such-program-4711 --flag : %1").arg(ENOENT));
    EXPECT_EQ(launchError(QStringLiteral("   ")), QStringLiteral("Failed to execute     : %1").arg(ENOENT));
    EXPECT_EQ(launchError(notExecutable), QStringLiteral("Failed to execute %1 : %2").arg(notExecutable).arg(EACCES));
    EXPECT_EQ(launchError(dir.path()), QStringLiteral("Failed to execute %1 : %2").arg(dir.path()).arg(EACCES));
    // A marker in the line is not taken for a placeholder of the message.
    EXPECT_EQ(launchError(QStringLiteral("missing-4711 %1 %2")),
        QStringLiteral("Failed to execute missing-4711 %1 %2 : ") + QString::number(ENOENT));
}

TEST(RunCommand, EmptyLineFailsAfterEarlierLaunchesToo)
{
    TProcess process;
    RunCommand(process, QStringLiteral("true"));
    EXPECT_THROW(RunCommand(process, QString()), EProcess);
    EXPECT_EQ(process.CommandLine, QString());
}

TEST(RunCommand, ArgumentsArriveAsPlainTextAndTheProgramIsFoundOnPath)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    const QString script = dir.filePath(QStringLiteral("echo-args"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes its arguments one per line, then renames so the reader sees a whole file.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT.tmp\" && mv \"$OUT.tmp\" \"$OUT\"\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));

    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + savedPath);
    qputenv("OUT", QFile::encodeName(out));
    TProcess process;
    RunCommand(process, QStringLiteral("echo-args a|b >out <in %PATH% $HOME ; & \"two words\" grüße"));
    qputenv("PATH", savedPath);

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromUtf8(result.readAll()), QStringLiteral("a|b\n>out\n<in\n%PATH%\n$HOME\n;\n&\ntwo words\ngrüße\n"));
}

int zombieChildren()
{
    int zombies = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[0] == "Z" && rest[1] == self.toLatin1())
            ++zombies;
    }
    return zombies;
}

TEST(RunCommand, EndedChildrenAreCollectedWithoutPilingUp)
{
    TProcess process;
    for (int i = 0; i < 200; ++i)
        RunCommand(process, QStringLiteral("true"));
    EXPECT_TRUE(waitUntil([] { return zombieChildren() == 0; }, 20000)) << zombieChildren() << " zombies left";
}

TEST(RunCommand, TwoLaunchesRunSideBySide)
{
    TProcess process;
    RunCommand(process, QStringLiteral("sleep 30"));
    const qint64 first = process.processId();
    RunCommand(process, QStringLiteral("sleep 30"));
    const qint64 second = process.processId();
    EXPECT_NE(first, second);
    EXPECT_EQ(::kill(pid_t(first), 0), 0);
    EXPECT_EQ(::kill(pid_t(second), 0), 0);
    ::kill(pid_t(first), SIGTERM);
    ::kill(pid_t(second), SIGTERM);
}

} // namespace
