#include "sessionvalues.h"

#include "settings/inifile.h"

#include <optional>

namespace {

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 99;
}

std::optional<qint32> parseWholeNumber(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        negative = s[i++] == QLatin1Char('-');

    int base = 10;
    const QStringView rest = s.mid(i);
    if (rest.startsWith(QLatin1String("0x")) || rest.startsWith(QLatin1String("0X"))) {
        base = 16;
        i += 2;
    } else if (!rest.isEmpty()) {
        switch (rest.front().unicode()) {
        case '$':
        case 'x':
        case 'X':
            base = 16;
            ++i;
            break;
        case '%':
            base = 2;
            ++i;
            break;
        case '&':
            base = 8;
            ++i;
            break;
        default:
            break;
        }
    }
    if (i == s.size())
        return std::nullopt;

    const quint64 limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    quint64 magnitude = 0;
    for (; i < s.size(); ++i) {
        const int digit = digitValue(s[i]);
        if (digit >= base)
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
        if (magnitude > limit)
            return std::nullopt;
    }
    const quint32 bits = negative ? quint32(0u - quint32(magnitude)) : quint32(magnitude);
    return qint32(bits);
}

} // namespace

QString textOfWholeNumber(qint32 value) { return QString::number(value); }

QString textOfYesNo(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

qint32 wholeNumberFromText(const QString& text)
{
    const QString trimmed = trimControls(text);
    if (trimmed.size() > 255)
        return 0;
    return parseWholeNumber(trimmed).value_or(0);
}

bool yesNoFromText(const QString& text) { return (wholeNumberFromText(text) & 0xFF) != 0; }

QList<SessionItemName> sessionItemNames(const QString& list, const QString& windowName)
{
    QList<SessionItemName> items;
    for (QString piece : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!piece.contains(QLatin1Char('.')))
            piece = windowName + QLatin1Char('.') + piece;
        const qsizetype dot = piece.indexOf(QLatin1Char('.'));
        SessionItemName item { trimControls(piece.left(dot)), trimControls(piece.mid(dot + 1)) };
        if (!item.component.isEmpty() && !item.property.isEmpty())
            items.append(item);
    }
    return items;
}
