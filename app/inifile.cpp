#include "inifile.h"

#include "exception.h"
#include "writeall.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        return { IniEntry::Kind::Comment, line, {} };
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return { IniEntry::Kind::Bare, {}, line };
    return { IniEntry::Kind::Pair, trimControls(line.left(eq)), trimControls(line.mid(eq + 1)) };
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
        if (entry.kind == IniEntry::Kind::Pair && sameIniName(entry.key, key))
            return &entry;
    }
    return nullptr;
}

// A new file beside the target, named after it.
int createTemporary(const QByteArray& target, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
    static const QByteArray eol("\r\n");
    QByteArray out;
    for (qsizetype i = 0; i < image.size(); ++i) {
        const IniSection& section = image[i];
        out += section.leading ? section.name : '[' + section.name + ']';
        out += eol;
        for (const IniEntry& entry : section.entries) {
            switch (entry.kind) {
            case IniEntry::Kind::Comment:
                out += entry.key;
                break;
            case IniEntry::Kind::Bare:
                out += entry.value;
                break;
            case IniEntry::Kind::Pair:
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

std::optional<QString> iniValue(const IniImage& image, const QString& section, const QString& key)
{
    const IniSection* found = findSection(image, section.toUtf8());
    if (!found)
        return std::nullopt;
    const IniEntry* entry = findKey(*found, key.toUtf8());
    if (!entry)
        return std::nullopt;
    QByteArray value = entry->value;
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
        found->entries.append({ IniEntry::Kind::Pair, keyName, value.toUtf8() });
}

QString settingsFilePath(const QString& executablePath)
{
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QStringView rest = QStringView(executablePath).mid(dot + 1);
        if (!rest.contains(QLatin1Char('\\')) && !rest.contains(QLatin1Char('/')) && !rest.contains(QLatin1Char(':')))
            return executablePath.left(dot) + QStringLiteral(".ini");
    }
    return executablePath + QStringLiteral(".ini");
}

IniImage loadIniFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFile::exists(path))
            return {};
        throw Exception(QStringLiteral("Unable to open file \"%1\"").arg(path));
    }
    return readIni(file.readAll());
}

bool saveIniFile(const QString& path, const IniImage& image)
{
    // A link keeps pointing at the file it named: replace the file, not the link.
    const QFileInfo info(path);
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray targetName = QFile::encodeName(target);

    struct stat old = {};
    const bool existed = ::stat(targetName.constData(), &old) == 0;
    // Replacing by rename needs only the folder's permission; a read-only file must
    // stay as it is all the same.
    if (existed && ::access(targetName.constData(), W_OK) != 0)
        return false;

    // Created like any new file (0666 less the umask); an existing file's mode is copied below.
    QByteArray temp;
    const int fd = createTemporary(targetName, temp);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, writeIni(image)) && (!existed || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0;
    // Hand the file back to its owner where we may (root saving a user's file); where
    // we may not, the contents still matter more.
    if (ok && existed) {
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    }
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.constData(), targetName.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself must survive a crash too.
    const int dirFd = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
