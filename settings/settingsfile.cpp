#include "settingsfile.h"

#include "common/exception.h"
#include "common/filelocations.h"
#include "platform/platform.h"

#include <QDir>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

Exception unreadable(const QString& path) { return Exception(QStringLiteral("Unable to open file \"%1\"").arg(path)); }

// The file's bytes; nothing when it exists but cannot be read.
std::optional<QByteArray> readSettingsBytes(const QString& path)
{
    const platform::ReadResult read = platform::readFile(path.toStdString());
    switch (read.status) {
    case platform::ReadStatus::ok:
        return QByteArray::fromStdString(read.bytes);
    case platform::ReadStatus::missing:
        return QByteArray();
    case platform::ReadStatus::unreadable:
        break;
    }
    return std::nullopt;
}

bool hasLineBreak(const QString& text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

// One save, on the settings thread. `givenUp` is checked just before the write: a save
// the caller stopped waiting for must not land later, over a file that a newer run of
// the program may have written since.
SaveOutcome saveOnDisk(const SaveRequest& request, const std::atomic<bool>* givenUp = nullptr)
{
    using Result = SaveOutcome::Result;
    const std::optional<QByteArray> old = readSettingsBytes(request.path);
    if (!old)
        return { Result::unreadable, {} };
    std::optional<QByteArray> bytes = sessionBytes(readIni(*old), request.section, request.values);
    if (!bytes)
        return { Result::refused, {} };
    if (*bytes == *old)
        return { Result::alreadyHeld, std::move(*bytes) };
    if (givenUp && *givenUp)
        return { Result::givenUp, {} };
    if (!makeFolderFor(request.path, request.folderBase)
        || !platform::replaceFile(
            request.path.toStdString(), std::string_view(bytes->constData(), std::size_t(bytes->size()))))
        return { Result::failed, {} };
    return { Result::written, std::move(*bytes) };
}

// The write at the very end: plain data and plain system calls only, on a thread made
// there and then (the settings thread may hang on a share), waited for at most a timeout.
struct ExitJob
{
    std::string path;
    std::string folder; // the folder above the file, made when missing
    std::string base; // the user's base folder it lies under, or empty
    std::string bytes;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool saved = false;

    void write() noexcept
    {
        const bool ok = makeFolders(folder, base) && platform::replaceFile(path, bytes);
        const std::lock_guard lock(mutex);
        saved = ok;
        done = true;
        finished.notify_all();
    }
};

bool writeAtExit(const std::shared_ptr<ExitJob>& job, std::chrono::milliseconds timeout)
{
    try {
        // The thread holds the job: one given up may go on while the process ends.
        std::thread([job] {
            platform::blockTerminationSignals();
            job->write();
        }).detach();
    } catch (...) {
        job->write(); // no thread to be had: here, then, however long it takes
    }
    std::unique_lock lock(job->mutex);
    return job->finished.wait_for(lock, timeout, [&] { return job->done; }) && job->saved;
}

} // namespace

IniImage loadIniFile(const QString& path)
{
    if (const std::optional<QByteArray> bytes = readSettingsBytes(path))
        return readIni(*bytes);
    throw unreadable(path);
}

std::optional<QByteArray> sessionBytes(IniImage image, const QString& section, const SessionValues& values)
{
    // A line break inside a value would end its line there and start another, which the
    // next start reads as a key, or a section, of its own.
    for (const auto& [key, value] : values) {
        if (hasLineBreak(value))
            return std::nullopt;
    }
    QByteArray bytes;
    for (const auto& [key, value] : values) {
        setIniValue(image, section, key, value);
        bytes = writeIni(image);
        image = readIni(bytes);
    }
    if (values.isEmpty())
        return writeIni(image);
    // Checked as the next start reads them, which the image now is: every key must be
    // there, with its value.
    for (const auto& [key, value] : values) {
        const std::optional<QByteArray> stored = iniStoredValue(image, section, key);
        if (!stored || *stored != value.toUtf8())
            return std::nullopt;
    }
    return bytes;
}

SettingsDisk::SettingsDisk(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{ }

IniImage SettingsDisk::load(const QString& path, QByteArray* bytes)
{
    // Shared with the task, which may outlive a wait that was given up.
    auto read = std::make_shared<std::optional<QByteArray>>();
    m_worker.post([read, path] { *read = readSettingsBytes(path); });
    if (!m_worker.waitForIdle(m_timeout) || !*read)
        throw unreadable(path);
    if (bytes)
        *bytes = **read;
    return readIni(**read);
}

SaveOutcome SettingsDisk::update(const SaveRequest& request)
{
    struct Shared
    {
        SaveOutcome outcome;
        std::atomic<bool> givenUp = false;
    };
    auto shared = std::make_shared<Shared>();
    m_worker.post([shared, request] { shared->outcome = saveOnDisk(request, &shared->givenUp); });
    if (!m_worker.waitForIdle(m_timeout)) {
        shared->givenUp = true;
        return { SaveOutcome::Result::givenUp, {} };
    }
    return shared->outcome;
}

void SettingsDisk::updateLater(
    std::function<std::optional<SaveRequest>()> take, std::function<void(const SaveOutcome&)> done)
{
    m_worker.post([take = std::move(take), done = std::move(done)] {
        if (const std::optional<SaveRequest> request = take())
            done(saveOnDisk(*request));
    });
}

// Shared with the settings thread, which reports there what it wrote.
struct SettingsFile::Known
{
    mutable std::mutex mutex;
    QByteArray held; // what the file holds
    // The values of the save the settings thread is to make next: only the latest counts.
    std::optional<SaveRequest> next;
    int writes = 0;

    // What a save came to: the file holds its bytes when it wrote or found them.
    void record(const SaveOutcome& outcome)
    {
        const std::lock_guard lock(mutex);
        if (outcome.result == SaveOutcome::Result::written)
            ++writes;
        if (outcome.result == SaveOutcome::Result::written || outcome.result == SaveOutcome::Result::alreadyHeld)
            held = outcome.held;
    }
};

SettingsFile::SettingsFile(QString path, QString folderBase, QString section, Timing timing,
    std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_folderBase(std::move(folderBase))
    , m_section(std::move(section))
    , m_timing(std::move(timing))
    , m_disk(timeout)
    , m_known(std::make_shared<Known>())
    , m_exitPath(m_path.toStdString())
    , m_exitFolder(QDir::cleanPath(m_path.left(m_path.lastIndexOf(QLatin1Char('/')))).toStdString())
    , m_exitBase(m_folderBase.isEmpty() ? std::string() : QDir::cleanPath(m_folderBase).toStdString())
{
    if (!m_timing.now)
        m_timing.now = [] { return std::chrono::steady_clock::now(); };
    if (!m_timing.wakeIn) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &SettingsFile::saveIfDue);
        m_timing.wakeIn = [timer = m_timer](std::chrono::milliseconds delay) { timer->start(delay); };
    }
}

SettingsFile::~SettingsFile() = default;

IniImage SettingsFile::load()
{
    QByteArray bytes;
    IniImage image = m_disk.load(m_path, &bytes);
    const std::lock_guard lock(m_known->mutex);
    m_known->held = bytes;
    m_readable = true;
    return image;
}

void SettingsFile::start(SessionValues values)
{
    m_values = std::move(values);
    m_dirty = false;
}

void SettingsFile::change(int index, const QString& text)
{
    if (!m_readable || index < 0 || index >= m_values.size() || m_values[index].second == text)
        return;
    m_values[index].second = text;
    m_dirty = true;
    m_lastChange = m_timing.now();
    // One wake-up a pause, not one a key: it looks at the clock when it comes.
    if (!m_wakeAsked) {
        m_wakeAsked = true;
        m_timing.wakeIn(pause);
    }
}

void SettingsFile::saveIfDue()
{
    m_wakeAsked = false;
    if (!m_dirty)
        return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_lastChange + pause - m_timing.now());
    if (left.count() > 0) {
        m_wakeAsked = true;
        m_timing.wakeIn(left);
        return;
    }
    saveLater();
}

void SettingsFile::saveLater()
{
    m_dirty = false;
    bool queued = false;
    {
        const std::lock_guard lock(m_known->mutex);
        queued = m_known->next.has_value();
        m_known->next = SaveRequest { m_path, m_folderBase, m_section, m_values };
    }
    // A save still waiting on the thread (a slow share) takes these values instead.
    if (queued)
        return;
    const std::shared_ptr<Known> known = m_known;
    m_disk.updateLater(
        [known] {
            const std::lock_guard lock(known->mutex);
            return std::exchange(known->next, std::nullopt);
        },
        [known](const SaveOutcome& outcome) { known->record(outcome); });
}

void SettingsFile::saveNow(const SessionValues& values)
{
    if (!m_readable)
        return;
    m_values = values;
    m_dirty = false;
    {
        // This save takes the place of one still waiting for the thread.
        const std::lock_guard lock(m_known->mutex);
        m_known->next.reset();
    }
    const SaveOutcome outcome = m_disk.update({ m_path, m_folderBase, m_section, values });
    m_known->record(outcome);
    // Any other failure leaves the old file whole, with nobody to tell.
    if (outcome.result == SaveOutcome::Result::unreadable)
        throw unreadable(m_path);
}

int SettingsFile::writes() const
{
    const std::lock_guard lock(m_known->mutex);
    return m_known->writes;
}

bool SettingsFile::flush(std::chrono::milliseconds timeout) noexcept
{
    if (!m_readable)
        return false;
    try {
        QByteArray held;
        {
            const std::lock_guard lock(m_known->mutex);
            held = m_known->held;
        }
        // Rendered here onto what the file holds: plain data of our own, no widget.
        const std::optional<QByteArray> bytes = sessionBytes(readIni(held), m_section, m_values);
        if (!bytes)
            return false;
        if (*bytes != held) {
            auto job = std::make_shared<ExitJob>();
            job->path = m_exitPath;
            job->folder = m_exitFolder;
            job->base = m_exitBase;
            job->bytes.assign(bytes->constData(), std::size_t(bytes->size()));
            if (!writeAtExit(job, timeout))
                return false;
            const std::lock_guard lock(m_known->mutex);
            ++m_known->writes;
            m_known->held = *bytes;
        }
        m_dirty = false;
        return true;
    } catch (...) {
        return false;
    }
}
