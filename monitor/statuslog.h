#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QLocale;
namespace platform {
struct RegionalSeparators;
}

// The user's regional date and time separators, one character each: a character
// outside the Basic Multilingual Plane (an emoji) is kept whole.
struct Separators
{
    char32_t date = U'/';
    char32_t time = U':';
    friend bool operator==(const Separators&, const Separators&) = default;
};

// The first separator in the locale's short date and time formats; "/" and ":" where
// a format has none.
Separators separatorsOf(const QLocale& locale);

// The first character of each of the system's regional settings; "/" and ":" for an
// empty one.
Separators separatorsOf(const platform::RegionalSeparators& regional);

// The user's separators, read anew at every call so a changed setting applies: the
// regional settings where the system keeps them (Windows), else those of the locale
// the environment names for time formats (LC_ALL, then LC_TIME, then LANG).
Separators userSeparators();

// "yyyy/mm/dd hh:nn:ss:zzz" with the given separators, on the 24-hour clock.
QString formatTimestamp(const QDateTime& moment, Separators separators);

// The timestamp, one space, the message.
QString logLine(const QDateTime& moment, Separators separators, const QString& message);

// Appends the bytes to the file, creating it when missing: the entry lands whole or
// not at all, and two copies of the program sharing a log file never interleave inside
// an entry. Anything but a regular file is refused at once. Every failure is silent.
void AppendToFile(const QString& path, const QByteArray& text);
