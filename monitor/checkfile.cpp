#include "checkfile.h"

#include "platform/platform.h"

namespace {

bool hasWildcard(const QString& path) { return path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?')); }

} // namespace

bool watchedFileExists(const QString& path)
{
    return !path.isEmpty() && !hasWildcard(path) && platform::fileExists(path.toStdString());
}

qint64 watchedFileSize(const QString& path) { return platform::fileSize(path.toStdString()); }

FileState probeFile(const QString& path)
{
    if (path.isEmpty() || hasWildcard(path))
        return {};
    const platform::FileStatus status = platform::fileStatus(path.toStdString());
    return { status.exists, status.size };
}

QString fileNotFoundMessage() { return QStringLiteral("File Not Found"); }

QString verdictMessage(Verdict verdict, qint64 size, qint64 delta)
{
    QString message = QStringLiteral("size:%1 delta:%2").arg(size).arg(delta);
    if (verdict == Verdict::Bad)
        message += QStringLiteral(" - Could be a problem here!!!");
    return message;
}

CheckResult checkGrowth(const FileState& found, qint64 lastSize)
{
    if (!found.exists)
        return { fileNotFoundMessage(), std::nullopt, lastSize };
    const Verdict verdict = found.size > lastSize ? Verdict::Good : Verdict::Bad;
    return { verdictMessage(verdict, found.size, found.size - lastSize), verdict, found.size };
}
