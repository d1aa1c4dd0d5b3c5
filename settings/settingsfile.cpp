#include "settingsfile.h"

#include "common/exception.h"
#include "platform/platform.h"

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
    throw Exception(QStringLiteral("Unable to open file \"%1\"").arg(path));
}

bool saveIniFile(const QString& path, const IniImage& image)
{
    const QByteArray bytes = writeIni(image);
    return platform::replaceFile(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}
