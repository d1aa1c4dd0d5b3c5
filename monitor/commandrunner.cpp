#include "commandrunner.h"

#include "common/exception.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <memory>

namespace {

void closeWatch(const QSocketNotifier& notifier)
{
    platform::closeChildWatch({ platform::ChildWatch::Method::descriptor, int(notifier.socket()) });
}

} // namespace

struct ChildReaper::Private
{
    // Children whose end a descriptor announces: no polling and no signal handler.
    std::map<qint64, std::unique_ptr<QSocketNotifier>> notified;
    // The others, on systems that offer no such descriptor: the few we started are polled.
    QList<qint64> polled;
    QTimer pollTimer;
};

ChildReaper::ChildReaper(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    d->pollTimer.setInterval(500);
    connect(&d->pollTimer, &QTimer::timeout, this, &ChildReaper::poll);
}

ChildReaper::~ChildReaper()
{
    // Children still running are left to run on: when this process ends, init adopts them.
    for (auto& [pid, notifier] : d->notified) {
        notifier->setEnabled(false);
        closeWatch(*notifier);
    }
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
    const platform::ChildWatch watch = platform::watchChild(pid);
    switch (watch.method) {
    case platform::ChildWatch::Method::none:
        return;
    case platform::ChildWatch::Method::poll:
        d->polled.append(pid);
        d->pollTimer.start();
        return;
    case platform::ChildWatch::Method::descriptor:
        break;
    }
    auto notifier = std::make_unique<QSocketNotifier>(qintptr(watch.descriptor), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this, pid] {
        platform::collectChild(pid);
        auto it = d->notified.find(pid);
        if (it == d->notified.end())
            return;
        // Unregister before closing: the number may be reused by the next descriptor at once.
        QSocketNotifier* notifier = it->second.release();
        notifier->setEnabled(false);
        closeWatch(*notifier);
        // The notifier is inside its own signal here: let the event loop delete it.
        notifier->deleteLater();
        d->notified.erase(it);
    });
    d->notified.emplace(pid, std::move(notifier));
}

void ChildReaper::poll()
{
    d->polled.removeIf([](qint64 pid) { return platform::collectChild(pid); });
    if (d->polled.isEmpty())
        d->pollTimer.stop();
}

TProcess::TProcess(QObject* parent)
    : QObject(parent)
{ }

void TProcess::Execute()
{
    if (CommandLine.isEmpty())
        throw EProcess(QStringLiteral("Cannot execute empty command-line"));
    const platform::Started started = platform::startProcess(CommandLine.toStdString());
    if (started.error) {
        // One pass over both markers: a "%1" inside the command line stays as typed.
        throw EProcess(QStringLiteral("Failed to execute %1 : %2").arg(CommandLine, QString::number(started.error)));
    }
    m_pid = started.processId;
    ChildReaper::instance()->watch(m_pid);
}

void RunCommand(TProcess& process, const QString& commandLine)
{
    process.CommandLine = commandLine;
    process.Execute();
}
