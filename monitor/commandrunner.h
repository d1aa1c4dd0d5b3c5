#pragma once

#include <QObject>
#include <QString>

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
