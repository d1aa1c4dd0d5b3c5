#pragma once

#include "monitor/checkfile.h"
#include "monitor/filequery.h"

#include <QObject>

#include <chrono>

class QTimer;

// The checks of monitoring, one per tick, against a file system that may answer late.
//
// A tick sends the watched file's query; its check ends when the answer comes. A tick
// that finds the last query still out sends nothing and finds the file not there, as for
// a share that is gone, so that a share that never answers still shows at every tick. The
// late answer is not thrown away: when it comes it is checked against the size seen last,
// as any answer is. So a share slower than the interval still gives its verdicts, and
// never more than one query is out.
//
// A run is the time between a start and a stop: both go through here, so that an answer
// still out when one run ends is never taken for the next run's.
class CheckCycle final : public QObject
{
    Q_OBJECT
public:
    // The timer's ticks are the window's to handle; this starts and stops it.
    explicit CheckCycle(QTimer* timer, QObject* parent = nullptr, FileQuery::Probe probe = probeFile);

    // A new run, ticking at the interval.
    void start(std::chrono::milliseconds interval);
    void stop();

    // One tick's check of the path: found() comes with the answer, or at once while the
    // last query is still out.
    void check(const QString& path);

    // Whether a query is out.
    bool pending() const { return m_query->outstanding(); }

Q_SIGNALS:
    // What one check found of the file, in the run that asked.
    void found(const FileState& state);

private:
    QTimer* const m_timer;
    FileQuery* const m_query;
};
