#include "filelocations.h"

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

QString logFilePath(const QString& executablePath) { return executablePath + QStringLiteral(".log"); }

FileLocations filesBesideExecutable(const QString& executablePath)
{
    return { settingsFilePath(executablePath), logFilePath(executablePath) };
}
