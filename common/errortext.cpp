#include "errortext.h"

#include <QFileInfo>

QString errorBoxText(const QString& message)
{
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    const QString crlf = QStringLiteral("\r\n");
    return text + crlf + crlf + QStringLiteral("Press OK to ignore and risk data corruption.") + crlf
        + QStringLiteral("Press Cancel to kill the program.");
}

QString applicationTitle(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}
