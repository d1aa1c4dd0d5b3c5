#include "commandrunner.h"

#include "exception.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

QList<QByteArray> splitCommandLine(const QByteArray& commandLine)
{
    QList<QByteArray> items;
    QByteArray item;
    bool inItem = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inItem = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inItem)
                items.append(item);
            item.clear();
            inItem = false;
        } else {
            item.append(c);
            inItem = true;
        }
    }
    if (inItem)
        items.append(item);
    return items;
}

#ifdef Q_OS_WIN

int startProcess(const QString& commandLine, qint64* pid)
{
    // CreateProcessW may write into the line, so it gets a private copy.
    std::wstring line = commandLine.toStdWString();
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info))
        return int(GetLastError());
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (pid)
        *pid = info.dwProcessId;
    return 0;
}

#else

int startProcess(const QString& commandLine, qint64* pid)
{
    QList<QByteArray> items = splitCommandLine(commandLine.toUtf8());
    // A line of blanks only names no program: hand the system an empty name so the
    // refusal and its code come from the system itself.
    if (items.isEmpty())
        items.append(QByteArray());
    std::vector<char*> argv;
    argv.reserve(items.size() + 1);
    for (QByteArray& item : items)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int rc = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return rc;
    if (pid)
        *pid = child;
    return 0;
}

#endif

struct ChildReaper::Private
{
#ifndef Q_OS_WIN
    // A pidfd becomes readable when its process ends: no polling and no signal handler.
    std::map<qint64, std::unique_ptr<QSocketNotifier>> notified;
    // Kernels without pidfd: poll the few children we started.
    QList<qint64> polled;
    QTimer pollTimer;
#endif
};

ChildReaper::ChildReaper(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
#ifndef Q_OS_WIN
    d->pollTimer.setInterval(500);
    connect(&d->pollTimer, &QTimer::timeout, this, &ChildReaper::poll);
#endif
}

ChildReaper::~ChildReaper()
{
#ifndef Q_OS_WIN
    // Children still running are left to run on: when this process ends, init adopts them.
    for (auto& [pid, notifier] : d->notified) {
        notifier->setEnabled(false);
        ::close(int(notifier->socket()));
    }
#endif
    delete d;
}

ChildReaper* ChildReaper::instance()
{
    static QPointer<ChildReaper> reaper;
    if (!reaper)
        reaper = new ChildReaper(QCoreApplication::instance());
    return reaper;
}

void ChildReaper::watch(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid)
#else
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    if (fd < 0) {
        d->polled.append(pid);
        d->pollTimer.start();
        return;
    }
    auto notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this, pid] {
        ::waitpid(pid_t(pid), nullptr, WNOHANG);
        auto it = d->notified.find(pid);
        if (it == d->notified.end())
            return;
        // Unregister before closing: the number may be reused by the next pidfd at once.
        QSocketNotifier* notifier = it->second.release();
        notifier->setEnabled(false);
        ::close(int(notifier->socket()));
        // The notifier is inside its own signal here: let the event loop delete it.
        notifier->deleteLater();
        d->notified.erase(it);
    });
    d->notified.emplace(pid, std::move(notifier));
#endif
}

void ChildReaper::poll()
{
#ifndef Q_OS_WIN
    d->polled.removeIf([](qint64 pid) { return ::waitpid(pid_t(pid), nullptr, WNOHANG) != 0; });
    if (d->polled.isEmpty())
        d->pollTimer.stop();
#endif
}

TProcess::TProcess(QObject* parent)
    : QObject(parent)
{ }

void TProcess::Execute()
{
    if (CommandLine.isEmpty())
        throw EProcess(QStringLiteral("Cannot execute empty command-line"));
    qint64 pid = 0;
    if (const int code = startProcess(CommandLine, &pid)) {
        // One pass over both markers: a "%1" inside the command line stays as typed.
        throw EProcess(QStringLiteral("Failed to execute %1 : %2").arg(CommandLine, QString::number(code)));
    }
    m_pid = pid;
    ChildReaper::instance()->watch(pid);
}

void RunCommand(TProcess& process, const QString& commandLine)
{
    process.CommandLine = commandLine;
    process.Execute();
}
