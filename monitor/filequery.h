#pragma once

#include "common/serialworker.h"
#include "monitor/checkfile.h"

#include <QObject>

#include <functional>
#include <memory>

// The watched file's query, run on a thread of its own so that a file system that stops
// answering never holds up the window. At most one query is out at a time: a new one is
// refused while the last has not come back, so no threads or queries pile up. An answer
// is delivered however late it comes, unless it was abandoned.
//
// Per query, only the worker's task (which holds the slot) and the one event that brings
// the answer back are made: the question and the answer pass through one slot that lives
// as long as the thread.
class FileQuery final : public QObject
{
    Q_OBJECT
public:
    using Probe = std::function<FileState(const QString& path)>;

    explicit FileQuery(QObject* parent = nullptr, Probe probe = probeFile);
    // Never waits for a query that is out.
    ~FileQuery() override;

    // Sends a query for the path, unless one is out: then nothing is sent and false returned.
    bool ask(const QString& path);

    // True from ask() until its answer has come back, also when it was abandoned.
    bool outstanding() const { return m_outstanding; }

    // The answer of the query that is out will be dropped when it comes.
    void abandon() { m_abandoned = m_outstanding; }

Q_SIGNALS:
    // The answer to the last query asked, unless that was abandoned. Emitted on this
    // object's thread.
    void answered(const FileState& state);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Slot;
    void takeAnswer();

    std::shared_ptr<Slot> m_slot;
    bool m_outstanding = false;
    bool m_abandoned = false;
    // Last, so that it goes first: its thread may still be inside a query.
    SerialWorker m_worker { 1 };
};
