#pragma once

#include "monitor/checkfile.h"
#include "monitor/statuslog.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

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
    // UTC: local time would ask the time zone database at every line. Read from text, which
    // gives plain UTC on Qt 6.4 and 6.8 alike (a QTimeZone is a zone of its own on 6.4).
    static const QDateTime start = QDateTime::fromString(QStringLiteral("2015-07-29T09:05:07.042Z"), Qt::ISODate);
    const qint64 size = 104857600 + (n + 1) / 2 * 4096;
    const QString message
        = n % 2 == 0 ? verdictMessage(Verdict::Good, size, 4096) : verdictMessage(Verdict::Bad, size, 0);
    return logLine(start.addMSecs(n * 1000 + (n * 7919) % 23), Separators(), message);
}

// A recorder's file checked once a second, as a seeded generator makes it: the file grows
// by 60,000 to 70,000 bytes a second, but stays at every tenth check; each check comes
// within 1.5 ms of its second; now and then (one check in 20,000) the file is not found.
class RealisticChecks
{
public:
    explicit RealisticChecks(quint32 seed = 2015)
        : m_random(seed)
    { }

    // What the next check finds: its message, and the file's size (-1: not found).
    struct Check
    {
        QString message;
        qint64 size;
    };
    Check nextCheck()
    {
        ++m_count;
        if (m_random.bounded(20000) == 0)
            return { fileNotFoundMessage(), -1 };
        const qint64 size = m_count % 10 == 0 ? m_size : m_size + m_random.bounded(60000, 70001);
        const Verdict verdict = size > m_size ? Verdict::Good : Verdict::Bad;
        const QString message = verdictMessage(verdict, size, size - m_size);
        m_size = size;
        return { message, size };
    }

    // The next check's log line, stamped with its own moment.
    QString nextLine()
    {
        // Microseconds: the stamp keeps the millisecond the check falls in.
        const qint64 micros = m_count * 1000000 + 500 + m_random.bounded(-1500, 1501);
        const QString message = nextCheck().message;
        return logLine(m_start.addMSecs(micros >= 0 ? micros / 1000 : (micros - 999) / 1000), Separators(), message);
    }

    qint64 size() const { return m_size; }

private:
    // UTC, as in sampleLogLine.
    const QDateTime m_start = QDateTime::fromString(QStringLiteral("2015-07-29T09:05:07.042Z"), Qt::ISODate);
    QRandomGenerator m_random;
    qint64 m_count = 0;
    qint64 m_size = 0;
};
