#include "checkfile.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <sys/stat.h>
#endif

namespace {

bool hasWildcard(const QString& path) { return path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?')); }

} // namespace

#ifdef Q_OS_WIN

bool FileExists(const QString& path)
{
    if (path.isEmpty() || hasWildcard(path))
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

qint64 FileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

#else

// Both queries use stat(), so they follow symbolic links alike and never open the file.
bool FileExists(const QString& path)
{
    if (path.isEmpty() || hasWildcard(path))
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

qint64 FileSize(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

#endif

QString verdictMessage(Verdict verdict, qint64 size, qint64 delta)
{
    QString message = QStringLiteral("size:%1 delta:%2").arg(size).arg(delta);
    if (verdict == Verdict::Bad)
        message += QStringLiteral(" - Could be a problem here!!!");
    return message;
}

void CheckFile(const QString& path, qint64& lastSize, const CheckContext& context)
{
    if (!context.fileExists(path)) {
        context.logMessage(QStringLiteral("File Not Found"));
        return;
    }
    const qint64 newSize = context.fileSize(path);
    const Verdict verdict = newSize > lastSize ? Verdict::Good : Verdict::Bad;
    context.logMessage(verdictMessage(verdict, newSize, newSize - lastSize));
    context.showVerdict(verdict);
    if (verdict == Verdict::Bad && context.executeCommandTicked())
        context.runCommand();
    lastSize = newSize;
}
