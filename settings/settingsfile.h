#pragma once

#include "common/serialworker.h"
#include "settings/inifile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The settings file on disk: read whole, written whole. The text transform itself is
// in inifile.h and touches no disk.

// Reads the settings file. A missing file (or a folder of that name) gives an empty
// image; one that exists but cannot be read, or is no regular file (a FIFO, say: it
// is never waited on), raises "Unable to open file "<path>"".
IniImage loadIniFile(const QString& path);

// The window's persistent values, key and text, in the order they are written.
using SessionValues = QList<std::pair<QString, QString>>;

// The bytes the file holds once the values are stored in its image: each value is stored
// as written and read back, so one write gives the file a rewrite per value would. Nothing
// when those bytes would not give every value back (an empty or broken image, which only
// a fault can make): such bytes are never written, whatever the file held stays.
std::optional<QByteArray> sessionBytes(IniImage image, const QString& section, const SessionValues& values);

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

    // Reads the file, has `render` give the bytes it is to hold from its image, makes the
    // missing folders above a file in the user's folders (see makeFolderFor) and saves it.
    // A render that gives nothing refuses the save. Raises as load does when the file
    // cannot be read; false when the save was refused, failed or was given up, the old
    // file whole. `written` gets the bytes the file holds after a save that succeeded.
    using Render = std::function<std::optional<QByteArray>(const IniImage&)>;
    bool update(const QString& path, const QString& folderBase, Render render, QByteArray* written = nullptr);

private:
    std::chrono::milliseconds m_timeout;
    SerialWorker m_worker { 1 };
};

// The save that still runs when the process ends by exit() from anywhere: a lost display
// or session manager ends it from inside the event loop, while exit() destroys static
// objects (Qt's among them) in an order nobody controls. So nothing of that save is worked
// out at the end: the bytes the file is to hold are rendered whenever the values change,
// and the end only hands them to plain system calls, on a thread made there and then (the
// settings thread may hang on a share), waited for at most a timeout.
class ExitSave
{
public:
    ExitSave();
    ~ExitSave();
    ExitSave(const ExitSave&) = delete;
    ExitSave& operator=(const ExitSave&) = delete;

    // What the file is to hold now; `folderBase` as for SettingsDisk::update.
    void prepare(const QString& path, const QString& folderBase, const QByteArray& bytes);

    // The file holds these bytes (a save wrote them): nothing is left to write until the
    // values change again.
    void saved(const QByteArray& bytes);

    // Whether the end has something to write.
    bool pending() const;

    // Writes what is pending, waiting at most the timeout; true when the file holds it.
    // Touches no static object and no Qt: only the plain data prepared beforehand.
    bool run(std::chrono::milliseconds timeout) noexcept;

private:
    struct Job;
    std::string m_path;
    std::string m_folder; // the folder above the file, made at the end when missing
    std::string m_base; // the user's base folder it lies under, or empty
    std::string m_bytes;
    std::string m_saved;
    bool m_prepared = false;
};
