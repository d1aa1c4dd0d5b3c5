#pragma once

#include "monitor/checkfile.h"
#include "monitor/statuslog.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <malloc.h>
#include <unistd.h>

// The process's resident memory now, in bytes.
inline long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Bytes the heap has handed out and not taken back.
inline size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The n-th line of a log as a day of checks writes it: one second apart, a file of some
// hundred megabytes that grows at one check and stalls at the next. The lines are 62
// characters long on average (49 and 75), and differ as real ones do, which matters to
// how well they compress.
inline QString sampleLogLine(qint64 n)
{
    // UTC: local time would ask the time zone database at every line.
    static const QDateTime start(QDate(2015, 7, 29), QTime(9, 5, 7, 42), Qt::UTC);
    const qint64 size = 104857600 + (n + 1) / 2 * 4096;
    const QString message
        = n % 2 == 0 ? verdictMessage(Verdict::Good, size, 4096) : verdictMessage(Verdict::Bad, size, 0);
    return logLine(start.addMSecs(n * 1000 + (n * 7919) % 23), Separators(), message);
}
