#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The settings file as a pure text transform: bytes in, file image out, image out to
// bytes. The image keeps raw bytes so that sections the program does not own survive
// a save byte for byte, even when they are not valid UTF-8.

struct IniEntry
{
    // What the line is.
    enum class Form {
        Pair, // key=value
        Comment, // the whole line is in key
        Bare, // a line without "=": the whole line is in value, key is empty
    };
    Form form = Form::Pair;
    QByteArray key;
    QByteArray value;
};

struct IniSection
{
    // The leading block: comment lines before the first header. Its name is its first
    // comment line, written back without brackets.
    bool leading = false;
    QByteArray name;
    QList<IniEntry> entries;
};

using IniImage = QList<IniSection>;

IniImage readIni(const QByteArray& bytes);
QByteArray writeIni(const IniImage& image);

// Names match when they are equal apart from the case of the letters A to Z.
bool sameIniName(const QByteArray& a, const QByteArray& b);

// The first matching section's first matching key as stored; nothing when either is missing.
std::optional<QByteArray> iniStoredValue(const IniImage& image, const QString& section, const QString& key);

// The same value unquoted: what a restore applies.
std::optional<QString> iniValue(const IniImage& image, const QString& section, const QString& key);

// Replaces the value of the first matching key in the first matching section; a missing
// section is added at the end, a missing key at the end of its section.
void setIniValue(IniImage& image, const QString& section, const QString& key, const QString& value);

// Removes leading and trailing characters of codes 0 to 32.
QByteArray trimControls(const QByteArray& text);
QString trimControls(const QString& text);
