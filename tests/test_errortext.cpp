#include "common/errortext.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace {

const QString tail
    = QStringLiteral("\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.");

TEST(ErrorBoxText, MessageGetsOneFullStopThenTheFixedLines)
{
    struct Case
    {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        { "Failed to execute foo : 2", "Failed to execute foo : 2." },
        { "Already ends with a stop.", "Already ends with a stop." },
        { "Ends with dots...", "Ends with dots..." },
        { "", "" },
        { "Trailing blank ", "Trailing blank ." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown) + tail) << c.message;
}

TEST(ApplicationTitle, IsTheFileNameWithoutFolderAndExtension)
{
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/tools/growmeter")), QStringLiteral("growmeter"));
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/tools/monitor.exe")), QStringLiteral("monitor"));
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/my.tools/growmeter")), QStringLiteral("growmeter"));
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/tools/grow.meter.bin")), QStringLiteral("grow.meter"));
}

} // namespace
