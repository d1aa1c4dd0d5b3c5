#include "statuslog.h"

#include "platform/platform.h"

#include <QLocale>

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
    if (const std::optional<platform::RegionalSeparators> regional = platform::regionalSeparators()) {
        const Separators fallback;
        const QString date = QString::fromStdString(regional->date);
        const QString time = QString::fromStdString(regional->time);
        return { date.isEmpty() ? fallback.date : date.front(), time.isEmpty() ? fallback.time : time.front() };
    }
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

void AppendToFile(const QString& path, const QByteArray& text)
{
    platform::appendToFile(path.toStdString(), std::string_view(text.constData(), std::size_t(text.size())));
}
