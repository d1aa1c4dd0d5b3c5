#include "settingsfile.h"

#include "common/exception.h"
#include "common/filelocations.h"
#include "platform/platform.h"

#include <QDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

Exception unreadable(const QString& path) { return Exception(QStringLiteral("Unable to open file \"%1\"").arg(path)); }

// What a call on the disk's thread leaves for the caller.
struct Outcome
{
    IniImage image;
    QByteArray written;
    bool saved = false;
    std::exception_ptr error;
    // Set when the caller stopped waiting: a save given up must not land later, over a
    // file that a newer run of the program may have written since.
    std::atomic<bool> givenUp = false;
};

} // namespace

IniImage loadIniFile(const QString& path)
{
    const platform::ReadResult read = platform::readFile(path.toStdString());
    switch (read.status) {
    case platform::ReadStatus::ok:
        return readIni(QByteArray::fromStdString(read.bytes));
    case platform::ReadStatus::missing:
        return {};
    case platform::ReadStatus::unreadable:
        break;
    }
    throw unreadable(path);
}

std::optional<QByteArray> sessionBytes(IniImage image, const QString& section, const SessionValues& values)
{
    QByteArray bytes;
    for (const auto& [key, value] : values) {
        setIniValue(image, section, key, value);
        bytes = writeIni(image);
        image = readIni(bytes);
    }
    if (values.isEmpty())
        return writeIni(image);
    // Checked as the next start reads them, which the image now is: every key must be
    // there, with its value (a line break inside one, which no field lets the user type,
    // cuts it as it always did).
    for (const auto& [key, value] : values) {
        const std::optional<QByteArray> stored = iniStoredValue(image, section, key);
        const bool broken = value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
        if (!stored || (!broken && *stored != value.toUtf8()))
            return std::nullopt;
    }
    return bytes;
}

SettingsDisk::SettingsDisk(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{ }

IniImage SettingsDisk::load(const QString& path)
{
    auto outcome = std::make_shared<Outcome>();
    m_worker.post([outcome, path] {
        try {
            outcome->image = loadIniFile(path);
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    if (!m_worker.waitForIdle(m_timeout))
        throw unreadable(path);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(outcome->image);
}

bool SettingsDisk::update(const QString& path, const QString& folderBase, Render render, QByteArray* written)
{
    auto outcome = std::make_shared<Outcome>();
    m_worker.post([outcome, path, folderBase, render = std::move(render)] {
        try {
            const std::optional<QByteArray> bytes = render(loadIniFile(path));
            if (!bytes || outcome->givenUp)
                return;
            makeFolderFor(path, folderBase);
            outcome->saved = platform::replaceFile(
                path.toStdString(), std::string_view(bytes->constData(), std::size_t(bytes->size())));
            if (outcome->saved)
                outcome->written = *bytes;
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    if (!m_worker.waitForIdle(m_timeout)) {
        outcome->givenUp = true;
        return false;
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if (outcome->saved && written)
        *written = std::move(outcome->written);
    return outcome->saved;
}

struct ExitSave::Job
{
    std::string path;
    std::string folder;
    std::string base;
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

ExitSave::ExitSave() = default;
ExitSave::~ExitSave() = default;

void ExitSave::prepare(const QString& path, const QString& folderBase, const QByteArray& bytes)
{
    m_path = path.toStdString();
    m_folder = QDir::cleanPath(path.left(path.lastIndexOf(QLatin1Char('/')))).toStdString();
    m_base = folderBase.isEmpty() ? std::string() : QDir::cleanPath(folderBase).toStdString();
    m_bytes.assign(bytes.constData(), std::size_t(bytes.size()));
    m_prepared = true;
}

void ExitSave::saved(const QByteArray& bytes) { m_saved.assign(bytes.constData(), std::size_t(bytes.size())); }

bool ExitSave::pending() const { return m_prepared && m_bytes != m_saved; }

bool ExitSave::run(std::chrono::milliseconds timeout) noexcept
{
    if (!pending())
        return true;
    try {
        auto job = std::make_shared<Job>();
        job->path = m_path;
        job->folder = m_folder;
        job->base = m_base;
        job->bytes = m_bytes;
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
        if (!job->finished.wait_for(lock, timeout, [&] { return job->done; }) || !job->saved)
            return false;
        m_saved = m_bytes;
        return true;
    } catch (...) {
        return false;
    }
}
