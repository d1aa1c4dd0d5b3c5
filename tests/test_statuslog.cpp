#include "monitor/statuslog.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "tests/fifowatchdog.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST(LogLine, TimestampPaddingAndSeparators)
{
    const Separators plain;
    const Separators dotted { U'.', U':' };
    EXPECT_EQ(logLine(at(2015, 7, 29, 9, 5, 7, 42), plain, QStringLiteral("size:5120 delta:1024")),
        QStringLiteral("2015/07/29 09:05:07:042 size:5120 delta:1024"));
    EXPECT_EQ(formatTimestamp(at(2015, 7, 29, 14, 5, 9, 123), dotted), QStringLiteral("2015.07.29 14:05:09:123"));
    EXPECT_EQ(formatTimestamp(at(2016, 1, 1, 0, 0, 0, 0), plain), QStringLiteral("2016/01/01 00:00:00:000"));
    EXPECT_EQ(formatTimestamp(at(1999, 12, 31, 23, 59, 59, 999), plain), QStringLiteral("1999/12/31 23:59:59:999"));
    EXPECT_EQ(formatTimestamp(at(2015, 7, 29, 9, 5, 7, 5), { U'-', U'.' }), QStringLiteral("2015-07-29 09.05.07.005"));
}

// The system's regional settings as the platform layer gives them, UTF-8: the first
// character of each, whole also outside the Basic Multilingual Plane.
TEST(Separators, TheFirstCharacterOfTheRegionalSettingsWhole)
{
    struct Case
    {
        const char* date;
        const char* time;
        const char16_t* timestamp;
    };
    const Case cases[] = {
        { ".", ":", u"2015.07.29 09:05:07:042" },
        { "\xF0\x9F\x99\x82", "\xE2\x80\xA4", u"2015\U0001F64207\U0001F64229 09\u202405\u202407\u2024042" },
        { "\xF0\x9F\x99\x82x", "::", u"2015\U0001F64207\U0001F64229 09:05:07:042" },
        { "", "", u"2015/07/29 09:05:07:042" },
    };
    for (const Case& c : cases) {
        const Separators separators = separatorsOf(platform::RegionalSeparators { c.date, c.time });
        EXPECT_EQ(formatTimestamp(at(2015, 7, 29, 9, 5, 7, 42), separators), QString::fromUtf16(c.timestamp))
            << c.date << " " << c.time;
    }
}

TEST(Separators, ComeFromTheLocaleTheEnvironmentNames)
{
    struct Case
    {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        char date;
        char time;
    };
    const Case cases[] = {
        { "", "", "de_DE.UTF-8", '.', ':' }, { "", "", "en_US.UTF-8", '/', ':' }, { "", "", "fi_FI.UTF-8", '.', '.' },
        { "", "", "C", '/', ':' }, { "", "", "", '/', ':' },
        { "", "de_DE.UTF-8", "en_US.UTF-8", '.', ':' }, // LC_TIME before LANG
        { "en_US.UTF-8", "de_DE.UTF-8", "de_DE", '/', ':' }, // LC_ALL before both
        { "", "", "xx_YY", '/', ':' }, // unknown: the defaults
    };
    for (const Case& c : cases) {
        const ScopedEnv lcAll("LC_ALL", c.lcAll), lcTime("LC_TIME", c.lcTime), lang("LANG", c.lang);
        const Separators s = userSeparators();
        EXPECT_EQ(s.date, char32_t(c.date)) << c.lcAll << "|" << c.lcTime << "|" << c.lang;
        EXPECT_EQ(s.time, char32_t(c.time)) << c.lcAll << "|" << c.lcTime << "|" << c.lang;
    }
}

class AppendToFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("growmeter.log"));

    QByteArray contents() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

TEST_F(AppendToFileTest, CreatesAppendsAndRecreates)
{
    AppendToFile(path, "first\r\n");
    EXPECT_EQ(contents(), QByteArray("first\r\n"));

    // Appended after whatever the last byte is, even without a line end.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("partial");
    f.close();
    AppendToFile(path, "second\r\n");
    EXPECT_EQ(contents(), QByteArray("first\r\npartialsecond\r\n"));

    ASSERT_TRUE(QFile::remove(path));
    AppendToFile(path, "third\r\n");
    EXPECT_EQ(contents(), QByteArray("third\r\n"));
}

TEST_F(AppendToFileTest, AFolderNamedLikeTheLogFileIsLeftAloneSilently)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("growmeter.log")));
    AppendToFile(path, "line\r\n");
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QDir(path).isEmpty());
    AppendToFile(dir.filePath(QStringLiteral("no/such/folder/x.log")), "line\r\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

TEST_F(AppendToFileTest, AFifoNamedLikeTheLogFileIsLeftAloneAtOnce)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    const FifoWatchdog watchdog(path);
    AppendToFile(path, "line\r\n");
    EXPECT_FALSE(watchdog.fired()) << "the entry waited on the FIFO";
}

TEST_F(AppendToFileTest, UnwritableFolderIsSilentAndLaterEntriesStillArrive)
{
    // Root writes anywhere: the refused write runs as an unprivileged user.
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        AppendToFile(path, "refused\r\n");
        _exit(QFileInfo::exists(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    AppendToFile(path, "later\r\n");
    EXPECT_EQ(contents(), QByteArray("later\r\n"));
}

TEST_F(AppendToFileTest, TwoWritersNeverInterleaveInsideALine)
{
    constexpr int linesPerWriter = 2000;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            const QByteArray line = QByteArray(200, char('a' + w)) + "\r\n";
            for (int i = 0; i < linesPerWriter; ++i)
                AppendToFile(path, line);
            _exit(0);
        }
    }
    for (pid_t writer : writers)
        ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    const QList<QByteArray> lines = contents().split('\n');
    ASSERT_EQ(lines.size(), 2 * linesPerWriter + 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        ASSERT_EQ(l.size(), 201) << "line " << i;
        ASSERT_TRUE(l == QByteArray(200, 'a') + '\r' || l == QByteArray(200, 'b') + '\r') << "line " << i;
    }
}

} // namespace
