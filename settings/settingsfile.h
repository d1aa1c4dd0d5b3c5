#pragma once

#include "common/serialworker.h"
#include "settings/inifile.h"

#include <chrono>
#include <functional>

// The settings file on disk: read whole, written whole. The text transform itself is
// in inifile.h and touches no disk.

// Reads the settings file. A missing file (or a folder of that name) gives an empty
// image; one that exists but cannot be read, or is no regular file (a FIFO, say: it
// is never waited on), raises "Unable to open file "<path>"".
IniImage loadIniFile(const QString& path);

// Gives the file the image as a whole: by a new file renamed over the old one where
// that keeps owner, permissions and links, else by rewriting the file in place (a
// writable file in a folder the user may not write, say). A file that may not be
// written is left alone. Returns false on any failure, with the old content whole.
bool saveIniFile(const QString& path, const IniImage& image);

// The settings file read and saved on a thread of its own, each waited for at most a
// timeout: a settings file on a share that stops answering must never hold the program.
// A read that is given up goes on by itself; a save that is given up never writes, and
// the file keeps its old content whole.
class SettingsDisk
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 3000 };

    explicit SettingsDisk(std::chrono::milliseconds timeout = defaultTimeout);

    // loadIniFile there. A file system that does not answer in time raises as an
    // unreadable file does.
    IniImage load(const QString& path);

    // Reads the file, has `change` alter its image, makes the missing folders above a file
    // in the user's folders (see makeFolderFor) and saves it. Raises as load does when the
    // file cannot be read; false when the save failed or was given up, the old file whole.
    bool update(const QString& path, const QString& folderBase, std::function<void(IniImage&)> change);

private:
    std::chrono::milliseconds m_timeout;
    SerialWorker m_worker { 1 };
};
