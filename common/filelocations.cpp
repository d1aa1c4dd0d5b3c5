#include "filelocations.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// $VALUE when it is an absolute path, otherwise $HOME/fallback; empty when neither is usable.
QString baseFolder(const QString& value, const QString& home, const QString& fallback)
{
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QLatin1Char('/') + fallback);
    return {};
}

// mkdir -p of a clean absolute path with one mode for every folder it makes; folders
// already there are left as they are.
bool makePath(const std::string& name, int mode)
{
    for (std::size_t slash = name.find('/', 1);; slash = name.find('/', slash + 1)) {
        const std::string part = name.substr(0, slash);
        if (!platform::isDirectory(part) && !platform::makeDirectory(part, mode) && !platform::isDirectory(part))
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// The base folder, private to the user, then the folders below it down to `folder`.
bool makeMissingFolders(const std::string& folder, const std::string& base) noexcept
{
    try {
        return makePath(base, 0700) && makePath(folder, 0777);
    } catch (...) {
        return false; // out of memory for a path
    }
}

} // namespace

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

FileLocations fileLocations(const QString& executablePath, const QString& installBinDir,
    const UserEnvironment& environment, const std::function<bool(const QString&)>& usableBeside)
{
    const FileLocations beside = filesBesideExecutable(executablePath);
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : executablePath.left(slash + 1);
    const bool inBinDir = !installBinDir.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(installBinDir);
    if (!inBinDir && usableBeside(beside.settingsFile))
        return beside;

    // The same file names as beside the executable, so a renamed copy has files of its own.
    const QString name = executablePath.mid(slash + 1);
    const QString ownFolder = QLatin1Char('/') + environment.programFolder + QLatin1Char('/');
    FileLocations installed = beside;
    installed.settingsBase = baseFolder(environment.configHome, environment.home, QStringLiteral(".config"));
    if (!installed.settingsBase.isEmpty())
        installed.settingsFile = installed.settingsBase + ownFolder + settingsFilePath(name);
    installed.logBase = baseFolder(environment.stateHome, environment.home, QStringLiteral(".local/state"));
    if (!installed.logBase.isEmpty())
        installed.logFile = installed.logBase + ownFolder + logFilePath(name);
    return installed;
}

bool settingsFileUsable(const QString& file)
{
    const std::string path = QFileInfo(file).absoluteFilePath().toStdString();
    return platform::fileExists(path) || platform::canWriteOrCreate(path);
}

FileLocations fileLocationsOfThisProgram(const QString& installBinDir)
{
    const platform::UserFolders folders = platform::userFolders();
    const auto path
        = [](const std::string& value) { return QDir::fromNativeSeparators(QString::fromStdString(value)); };
    // /bin may be a link to /usr/bin: both sides are compared as the file system resolves them.
    const auto resolved = [](const QString& path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? path : canonical;
    };
    // Where the build names no install folder, the system's installer chooses it.
    const QString binDir = installBinDir.isEmpty() ? path(folders.installFolder) : installBinDir;
    return fileLocations(resolved(QCoreApplication::applicationFilePath()), resolved(binDir),
        { path(folders.home), path(folders.config), path(folders.state), QString::fromStdString(folders.program) },
        &settingsFileUsable);
}

bool makeFolderFor(const QString& file, const QString& base)
{
    if (base.isEmpty())
        return true;
    // Checked before every log entry: a plain cut, no file information gathered.
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    if (platform::isDirectory(folder.toStdString()))
        return true;
    return makeMissingFolders(QDir::cleanPath(folder).toStdString(), QDir::cleanPath(base).toStdString());
}

bool makeFolders(const std::string& folder, const std::string& base) noexcept
{
    if (base.empty() || platform::isDirectory(folder))
        return true;
    return makeMissingFolders(folder, base);
}
