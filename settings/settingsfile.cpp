#include "settingsfile.h"

#include "common/exception.h"
#include "common/filelocations.h"
#include "platform/platform.h"

#include <atomic>

namespace {

Exception unreadable(const QString& path) { return Exception(QStringLiteral("Unable to open file \"%1\"").arg(path)); }

// What a call on the disk's thread leaves for the caller.
struct Outcome
{
    IniImage image;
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

bool saveIniFile(const QString& path, const IniImage& image)
{
    const QByteArray bytes = writeIni(image);
    return platform::replaceFile(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())));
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

bool SettingsDisk::update(const QString& path, const QString& folderBase, std::function<void(IniImage&)> change)
{
    auto outcome = std::make_shared<Outcome>();
    m_worker.post([outcome, path, folderBase, change = std::move(change)] {
        try {
            IniImage image = loadIniFile(path);
            change(image);
            if (outcome->givenUp)
                return;
            makeFolderFor(path, folderBase);
            outcome->saved = saveIniFile(path, image);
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
    return outcome->saved;
}
