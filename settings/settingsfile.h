#pragma once

#include "common/serialworker.h"
#include "settings/inifile.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QTimer;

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
// when those bytes would not give every value back as it is (a key that reads back as
// another, a line break inside a value): such bytes are never written, the file stays.
std::optional<QByteArray> sessionBytes(IniImage image, const QString& section, const SessionValues& values);

// A save of the window's values into the settings file: the file is read anew, so that
// what another copy wrote outside these values stays, and the values are stored in it.
struct SaveRequest
{
    QString path;
    QString folderBase; // see makeFolderFor: the folders missing above the file are made
    QString section;
    SessionValues values;
};

// What a save came to. Only `unreadable` is an error the user is told of (at a close).
struct SaveOutcome
{
    enum class Result {
        written, // the file holds the new bytes
        alreadyHeld, // it held them already: nothing was written
        unreadable, // the file could not be read, so not saved
        refused, // the bytes would not read back: never written, the old file whole
        failed, // the system refused the write (a read-only file, a full disk): the old file whole
        givenUp, // the file system did not answer in time: this save will never write
    };
    Result result = Result::failed;
    QByteArray held; // the file's bytes after a save that wrote or found them
};

// The settings file read and saved on a thread of its own, a save waited for at most a
// timeout: a settings file on a share that stops answering must never hold the program.
// A read that is given up goes on by itself; a save that is given up never writes, and
// the file keeps its old content whole.
class SettingsDisk
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 3000 };

    explicit SettingsDisk(std::chrono::milliseconds timeout = defaultTimeout);

    // loadIniFile there, with the bytes read. A file system that does not answer in time
    // raises as an unreadable file does.
    IniImage load(const QString& path, QByteArray* bytes = nullptr);

    // The save, waited for.
    SaveOutcome update(const SaveRequest& request);

    // The save, not waited for: `take` gives its request when the thread comes to it (so
    // that one waiting behind a slow share is made with the latest values; nothing when a
    // save made since took its place), and `done` gets its outcome there.
    void updateLater(std::function<std::optional<SaveRequest>()> take, std::function<void(const SaveOutcome&)> done);

    // Waits until what was handed to the thread so far is done; true when it is.
    bool settle(std::chrono::milliseconds timeout) const { return m_worker.waitForIdle(timeout); }

private:
    std::chrono::milliseconds m_timeout;
    SerialWorker m_worker { 64 };
};

// The one owner of the settings file: it reads it at start, knows what it holds, and
// saves the window's values as they change (once the changes pause), at a close, and at
// an end that comes without one. The window's layer only maps its fields to values.
//
// A file that could not be read at start is never written; neither is one that already
// holds the bytes a save would write.
class SettingsFile final : public QObject
{
    Q_OBJECT
public:
    // How long changes must pause before they are saved: typing a path saves it once.
    static constexpr std::chrono::milliseconds pause { 1000 };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Time as the saves see it: a clock, and a wake-up that calls saveIfDue once after a
    // delay (a later call may replace an earlier one). Empty: the steady clock and a timer.
    struct Timing
    {
        Clock now;
        std::function<void(std::chrono::milliseconds)> wakeIn;
    };

    SettingsFile(QString path, QString folderBase, QString section, Timing timing = {},
        std::chrono::milliseconds timeout = SettingsDisk::defaultTimeout, QObject* parent = nullptr);
    ~SettingsFile() override;

    const QString& path() const { return m_path; }

    // Reads the file at start. Raises "Unable to open file ..." when it cannot be read
    // (or does not answer in time): then this run never writes it.
    IniImage load();

    // The values as they stand once applied: the starting point, nothing to save.
    void start(SessionValues values);

    // A value changed; it is saved once the changes have paused.
    void change(int index, const QString& text);

    // Hands the values to the settings thread once the changes have paused long enough;
    // otherwise asks to be woken again when they will have.
    void saveIfDue();

    // Saves these values now and waits for it (a close, a session manager's request).
    // Raises like load when the file cannot be read; any other failure is silent.
    void saveNow(const SessionValues& values);

    // At an end that runs no event loop any more (exit() from anywhere): writes what the
    // file does not hold yet, with plain system calls on a thread made for it, waiting at
    // most the timeout. Touches no static object, no worker thread and no widget. True
    // when the file holds the values.
    bool flush(std::chrono::milliseconds timeout) noexcept;

    // Whether changes wait for the pause.
    bool pending() const { return m_dirty; }
    bool readable() const { return m_readable; }
    // How many times the file was written since the start.
    int writes() const;
    // Waits until the saves handed to the settings thread are done.
    bool settle(std::chrono::milliseconds timeout) const { return m_disk.settle(timeout); }

private:
    struct Known;
    void saveLater();

    QString m_path;
    QString m_folderBase;
    QString m_section;
    Timing m_timing;
    QTimer* m_timer = nullptr;
    SettingsDisk m_disk;
    // What the file holds, as far as this run knows; written on the settings thread.
    std::shared_ptr<Known> m_known;
    // The file's path, its folder and the base folder as plain strings for the end.
    std::string m_exitPath;
    std::string m_exitFolder;
    std::string m_exitBase;
    SessionValues m_values;
    bool m_readable = false;
    bool m_dirty = false;
    bool m_wakeAsked = false;
    std::chrono::steady_clock::time_point m_lastChange;
};
