#include "inifile.h"

namespace {

bool isControl(char c) { return static_cast<unsigned char>(c) <= 32; }

char lowerAZ(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

QList<QByteArray> splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

IniEntry entryFromLine(const QByteArray& line)
{
    if (line.startsWith(';'))
        return { IniEntry::Form::Comment, line, {} };
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return { IniEntry::Form::Bare, {}, line };
    return { IniEntry::Form::Pair, trimControls(line.left(eq)), trimControls(line.mid(eq + 1)) };
}

// Comment lines, the leading block included, never match.
template <typename Image>
auto findSection(Image& image, const QByteArray& name) -> decltype(&image.first())
{
    for (auto& section : image) {
        if (!section.leading && sameIniName(section.name, name))
            return &section;
    }
    return nullptr;
}

template <typename Section>
auto findKey(Section& section, const QByteArray& key) -> decltype(&section.entries.first())
{
    for (auto& entry : section.entries) {
        if (entry.form == IniEntry::Form::Pair && sameIniName(entry.key, key))
            return &entry;
    }
    return nullptr;
}

} // namespace

QByteArray trimControls(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControl(text[begin]))
        ++begin;
    while (end > begin && isControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool sameIniName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lowerAZ(a[i]) != lowerAZ(b[i]))
            return false;
    }
    return true;
}

IniImage readIni(const QByteArray& bytes)
{
    IniImage image;
    for (const QByteArray& raw : splitLines(bytes)) {
        const QByteArray line = trimControls(raw);
        if (line.isEmpty())
            continue;
        if (line.size() >= 2 && line.startsWith('[') && line.endsWith(']')) {
            image.append({ false, line.mid(1, line.size() - 2), {} });
            continue;
        }
        if (image.isEmpty()) {
            // Lines before the first header belong nowhere until a comment opens the
            // leading block.
            if (line.startsWith(';'))
                image.append({ true, line, {} });
            continue;
        }
        image.last().entries.append(entryFromLine(line));
    }
    return image;
}

QByteArray writeIni(const IniImage& image)
{
    // A literal, not a static object: writeIni must work however late in the process it runs.
    const char* const eol = "\r\n";
    QByteArray out;
    for (qsizetype i = 0; i < image.size(); ++i) {
        const IniSection& section = image[i];
        out += section.leading ? section.name : '[' + section.name + ']';
        out += eol;
        for (const IniEntry& entry : section.entries) {
            switch (entry.form) {
            case IniEntry::Form::Comment:
                out += entry.key;
                break;
            case IniEntry::Form::Bare:
                out += entry.value;
                break;
            case IniEntry::Form::Pair:
                out += entry.key + '=' + entry.value;
                break;
            }
            out += eol;
        }
        if (!section.leading && i + 1 < image.size())
            out += eol;
    }
    return out;
}

std::optional<QByteArray> iniStoredValue(const IniImage& image, const QString& section, const QString& key)
{
    const IniSection* found = findSection(image, section.toUtf8());
    if (!found)
        return std::nullopt;
    const IniEntry* entry = findKey(*found, key.toUtf8());
    if (!entry)
        return std::nullopt;
    return entry->value;
}

std::optional<QString> iniValue(const IniImage& image, const QString& section, const QString& key)
{
    const std::optional<QByteArray> stored = iniStoredValue(image, section, key);
    if (!stored)
        return std::nullopt;
    QByteArray value = *stored;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

void setIniValue(IniImage& image, const QString& section, const QString& key, const QString& value)
{
    const QByteArray sectionName = section.toUtf8();
    IniSection* found = findSection(image, sectionName);
    if (!found) {
        image.append({ false, sectionName, {} });
        found = &image.last();
    }
    const QByteArray keyName = key.toUtf8();
    if (IniEntry* entry = findKey(*found, keyName))
        entry->value = value.toUtf8();
    else
        found->entries.append({ IniEntry::Form::Pair, keyName, value.toUtf8() });
}
