#pragma once

#include <QString>

#include <functional>
#include <string>

// Where the program keeps its own two files. The windows are given these paths, so
// tests put them in a folder of their own.
//
// A copy run from a folder of its own keeps them beside its executable: whenever a
// settings file is there, whatever its mode (one made read-only on purpose is read and
// never written), or can be created there. An installed copy (in the install prefix's bin
// folder, or one with no settings file beside it that cannot create one there) keeps them
// in the user's folders as the XDG base-directory rules name them.
struct FileLocations
{
    QString settingsFile;
    QString logFile;
    // The base folder a file in the user's folders lies under (such as ~/.config), which
    // may not exist yet; empty for a file beside the executable.
    QString settingsBase = {};
    QString logBase = {};
};

// The settings file: the executable's path with its extension replaced by ".ini".
QString settingsFilePath(const QString& executablePath);

// The log file: the executable's full path with ".log" appended.
QString logFilePath(const QString& executablePath);

// Both files beside the executable.
FileLocations filesBesideExecutable(const QString& executablePath);

// The environment values the base-directory rules read; empty when unset. On Windows
// the two homes are %APPDATA% and %LOCALAPPDATA%, with no HOME to fall back on.
struct UserEnvironment
{
    QString home;
    QString configHome; // XDG_CONFIG_HOME
    QString stateHome; // XDG_STATE_HOME
    QString programFolder = QStringLiteral("growmeter"); // the program's own folder in them
};

// The rule itself, free of the disk: usableBeside answers for the settings file beside
// the executable (see settingsFileUsable). A base folder that is not absolute is ignored,
// as the rules say; without any usable one a file stays beside the executable.
FileLocations fileLocations(const QString& executablePath, const QString& installBinDir,
    const UserEnvironment& environment, const std::function<bool(const QString&)>& usableBeside);

// Whether a copy keeps this settings file: one is there (anything but a folder), whatever
// its mode, or this user may create it.
bool settingsFileUsable(const QString& file);

// The rule for this process: its executable, its environment, its file system.
FileLocations fileLocationsOfThisProgram(const QString& installBinDir);

// Makes the missing folders above a file in the user's folders before it is written:
// the base folder and its parents private (0700), as the base-directory rules ask, the
// program's own folder below it with the user's default modes, like the files in it.
// Nothing happens for a file beside the executable (empty base) or when the folder is
// there. False when a folder could not be made; callers stay silent about it.
bool makeFolderFor(const QString& file, const QString& base);

// The same for the folder above the file, both clean absolute paths, with no Qt and no
// static object involved: it may run while the process ends.
bool makeFolders(const std::string& folder, const std::string& base) noexcept;
