#include "filelocations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(FileLocations, SettingsFileReplacesTheExtension)
{
    const std::pair<QString, QString> cases[] = {
        { u"/opt/tools/growmeter"_s, u"/opt/tools/growmeter.ini"_s },
        { u"/opt/my.tools/growmeter"_s, u"/opt/my.tools/growmeter.ini"_s },
        { u"/opt/tools/growmeter.bin"_s, u"/opt/tools/growmeter.ini"_s },
        { u"/opt/tools/grow.meter.exe"_s, u"/opt/tools/grow.meter.ini"_s },
        { u"C:\\Tools\\monitor.exe"_s, u"C:\\Tools\\monitor.ini"_s },
        { u"C:\\my.tools\\monitor"_s, u"C:\\my.tools\\monitor.ini"_s },
        { u"a.b:c"_s, u"a.b:c.ini"_s },
        { u"/opt/tools/.hidden"_s, u"/opt/tools/.ini"_s },
    };
    for (const auto& [exe, ini] : cases)
        EXPECT_EQ(settingsFilePath(exe), ini) << exe.toStdString();
}

TEST(FileLocations, LogFileAppendsToTheWholePath)
{
    EXPECT_EQ(logFilePath(QStringLiteral("/opt/tools/growmeter")), QStringLiteral("/opt/tools/growmeter.log"));
    EXPECT_EQ(logFilePath(QStringLiteral("/opt/tools/monitor.exe")), QStringLiteral("/opt/tools/monitor.exe.log"));
}

TEST(FileLocations, BothBesideTheExecutable)
{
    const FileLocations files = filesBesideExecutable(u"/home/ann/tools/growmeter"_s);
    EXPECT_EQ(files.settingsFile, u"/home/ann/tools/growmeter.ini"_s);
    EXPECT_EQ(files.logFile, u"/home/ann/tools/growmeter.log"_s);
}

} // namespace
