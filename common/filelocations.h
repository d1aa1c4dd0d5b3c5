#pragma once

#include <QString>

// Where the program keeps its own two files. The windows are given these paths, so
// tests put them in a folder of their own.
struct FileLocations
{
    QString settingsFile;
    QString logFile;
};

// The settings file: the executable's path with its extension replaced by ".ini".
QString settingsFilePath(const QString& executablePath);

// The log file: the executable's full path with ".log" appended.
QString logFilePath(const QString& executablePath);

// Both files beside the executable.
FileLocations filesBesideExecutable(const QString& executablePath);
