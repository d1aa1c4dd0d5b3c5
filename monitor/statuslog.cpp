#include "statuslog.h"
#include "writeall.h"

#include <QFile>
#include <QLocale>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QChar firstSeparator(const QString& format, QChar fallback)
{
    for (const QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return fallback;
}

void appendNumber(QString& out, int value, int width)
{
    out += QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

Separators separatorsOf(const QLocale& locale)
{
    const Separators fallback;
    return { firstSeparator(locale.dateFormat(QLocale::ShortFormat), fallback.date),
        firstSeparator(locale.timeFormat(QLocale::ShortFormat), fallback.time) };
}

Separators userSeparators()
{
    for (const char* variable : { "LC_ALL", "LC_TIME", "LANG" }) {
        const QByteArray name = qgetenv(variable);
        if (name.isEmpty())
            continue;
        if (name == "C" || name == "POSIX" || name.startsWith("C.") || name.startsWith("POSIX."))
            return {};
        const QLocale locale(QString::fromLocal8Bit(name));
        // An unknown name gives the C locale: no regional setting to read.
        if (locale.language() == QLocale::C)
            return {};
        return separatorsOf(locale);
    }
    return {};
}

QString formatTimestamp(const QDateTime& moment, Separators separators)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    out.reserve(23);
    appendNumber(out, date.year(), 4);
    out += separators.date;
    appendNumber(out, date.month(), 2);
    out += separators.date;
    appendNumber(out, date.day(), 2);
    out += QLatin1Char(' ');
    appendNumber(out, time.hour(), 2);
    out += separators.time;
    appendNumber(out, time.minute(), 2);
    out += separators.time;
    appendNumber(out, time.second(), 2);
    out += separators.time;
    appendNumber(out, time.msec(), 3);
    return out;
}

QString logLine(const QDateTime& moment, Separators separators, const QString& message)
{
    return formatTimestamp(moment, separators) + QLatin1Char(' ') + message;
}

#ifdef Q_OS_WIN

void AppendToFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text);
}

#else

void AppendToFile(const QString& path, const QByteArray& text)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    writeAll(fd, text);
    ::close(fd);
}

#endif
