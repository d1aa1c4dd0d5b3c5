#include "statuslog.h"

#include "platform/platform.h"

#include <QLocale>

namespace {

// The code point at i, a surrogate pair as one; a lone half of a pair as U+FFFD.
char32_t codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.isSurrogate() ? char32_t(QChar::ReplacementCharacter) : char32_t(c.unicode());
}

char32_t firstSeparator(QStringView format, char32_t fallback)
{
    for (qsizetype i = 0; i < format.size(); i += QChar::requiresSurrogates(codePointAt(format, i)) ? 2 : 1) {
        const char32_t c = codePointAt(format, i);
        if (!QChar::isLetter(c) && !QChar::isSpace(c) && c != U'\'')
            return c;
    }
    return fallback;
}

char32_t firstCharacter(const std::string& setting, char32_t fallback)
{
    const QString text = QString::fromStdString(setting);
    return text.isEmpty() ? fallback : codePointAt(text, 0);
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

Separators separatorsOf(const platform::RegionalSeparators& regional)
{
    const Separators fallback;
    return { firstCharacter(regional.date, fallback.date), firstCharacter(regional.time, fallback.time) };
}

Separators userSeparators()
{
    if (const std::optional<platform::RegionalSeparators> regional = platform::regionalSeparators())
        return separatorsOf(*regional);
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
    const auto date16 = QChar::fromUcs4(separators.date);
    const auto time16 = QChar::fromUcs4(separators.time);
    const QStringView dateSeparator = date16;
    const QStringView timeSeparator = time16;
    out += dateSeparator;
    appendNumber(out, date.month(), 2);
    out += dateSeparator;
    appendNumber(out, date.day(), 2);
    out += QLatin1Char(' ');
    appendNumber(out, time.hour(), 2);
    out += timeSeparator;
    appendNumber(out, time.minute(), 2);
    out += timeSeparator;
    appendNumber(out, time.second(), 2);
    out += timeSeparator;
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
