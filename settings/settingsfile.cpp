#include "settingsfile.h"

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
