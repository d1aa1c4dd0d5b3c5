#pragma once

#include "monitor/checkfile.h"
#include "monitor/filequery.h"

#include <QObject>

#include <functional>

// The checks of monitoring, one per tick, against a file system that may answer late.
//
// A tick sends the watched file's query; its check ends when the answer comes. A tick
// that finds the last query still out sends nothing and logs "File Not Found", as for a
// share that is gone, so that a share that never answers still shows at every tick. The
// late answer is not thrown away: when it comes it is checked against the size seen last,
// as any answer is. So a share slower than the interval still gives its verdicts, and
// never more than one query is out.
class CheckCycle final : public QObject
{
    Q_OBJECT
public:
    // Runs the end of a check that an answer brings, outside any tick, so that its error
    // goes where a tick's would.
    using Guard = std::function<void(const std::function<void()>& endOfCheck)>;

    CheckCycle(CheckContext context, qint64& lastSize, Guard guard, QObject* parent = nullptr,
        FileQuery::Probe probe = probeFile);

    // One tick's check of the path. The verdict, and the command, come with the answer,
    // through the guard.
    void check(const QString& path);

    // Monitoring was started or stopped: an answer still out belongs to the run that
    // ended and is dropped.
    void newRun() { m_query->abandon(); }

    // Whether a query is out.
    bool pending() const { return m_query->outstanding(); }

private:
    const CheckContext m_context;
    qint64& m_lastSize;
    const Guard m_guard;
    FileQuery* m_query;
};
