#pragma once

#include "common/serialworker.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// The log file's entries, written in order on a thread of their own, so that a log file
// on a share that stops answering never holds up the window. Entries wait in a bounded
// queue meanwhile; when it is full, the oldest waiting entry is dropped, as an entry
// whose write fails is.
class LogFileWriter
{
public:
    static constexpr std::size_t defaultCapacity = 4096;

    explicit LogFileWriter(std::size_t capacity = defaultCapacity);

    // Queues the entry for the file. A file in the user's folders names its base folder,
    // so that missing folders are made before the write (see makeFolderFor).
    void append(const QString& path, const QString& folderBase, const QByteArray& entry);

    // Waits until every queued entry has been written or dropped, at most the timeout.
    bool flush(std::chrono::milliseconds timeout) const { return m_worker.waitForIdle(timeout); }

    std::size_t dropped() const { return m_worker.dropped(); }

private:
    SerialWorker m_worker;
};
