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

void checkGrowth(const FileState& found, qint64& lastSize, const CheckContext& context)
{
    if (!found.exists) {
        context.logMessage(fileNotFoundMessage());
        return;
    }
    const qint64 newSize = found.size;
    const Verdict verdict = newSize > lastSize ? Verdict::Good : Verdict::Bad;
    context.logMessage(verdictMessage(verdict, newSize, newSize - lastSize));
    context.showVerdict(verdict);
    if (verdict == Verdict::Bad && context.executeCommandTicked())
        context.runCommand();
    lastSize = newSize;
}
