#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// Splits a command line the way the launcher hands it to the system: items are
// separated by blanks (space, tab), a pair of double quotes groups blanks into an
// item and is itself removed, nothing else is special. The first item names the program.
QList<QByteArray> splitCommandLine(const QByteArray& commandLine);

// Starts the program a command line names, searching PATH for a bare name, and does
// not wait for it. Returns 0 on success or the system's error code for the refusal.
// On success *pid (if given) receives the new process id.
int startProcess(const QString& commandLine, qint64* pid = nullptr);

// Collects ended children of ours without blocking and without a process-wide
// SIGCHLD handler, so that other child handling in the process keeps working.
class ChildReaper final : public QObject
{
    Q_OBJECT
public:
    explicit ChildReaper(QObject* parent = nullptr);
    ~ChildReaper() override;

    // One for the whole process, living as long as the application object: a child
    // must be collected even after the launcher that started it is gone.
    static ChildReaper* instance();

    void watch(qint64 pid);

private:
    void poll();
    struct Private;
    Private* d;
};

// The process launcher: one command line, started as a new process, never waited for.
class TProcess final : public QObject
{
    Q_OBJECT
public:
    explicit TProcess(QObject* parent = nullptr);

    QString CommandLine;

    // Throws EProcess when the line is empty or the system refuses to start it.
    void Execute();

    qint64 processId() const { return m_pid; }

private:
    qint64 m_pid = 0;
};

void RunCommand(TProcess& process, const QString& commandLine);
