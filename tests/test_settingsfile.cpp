#include "settings/settingsfile.h"

#include "tests/driventime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray held(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

const QString section = u"TApplication.Form1"_s;

TEST(SessionBytes, ValuesStoredAsARewritePerValueWould)
{
    const IniImage image = readIni("; top\n[other]\nk = 1\n[tapplication.form1]\nEDIT1_TEXT=old\n");
    const SessionValues values { { u"Edit1_Text"_s, u"\"/a b\""_s }, { u"SpinEdit1_Value"_s, u"7"_s } };
    EXPECT_EQ(sessionBytes(image, u"TApplication.Form1"_s, values).value_or("<refused>").toStdString(),
        "; top\r\n[other]\r\nk=1\r\n\r\n[tapplication.form1]\r\nEDIT1_TEXT=\"/a b\"\r\nSpinEdit1_Value=7\r\n");
}

// Bytes that would not give the values back are refused, never written: the next start
// would find nothing, or something else, in their place.
TEST(SessionBytes, AnImageThatWouldNotReadBackIsRefused)
{
    struct Case
    {
        const char* what;
        QString section;
        QString key;
        QString value = u"/data"_s;
    };
    const Case cases[] = {
        { "a key read back as another", u"TApplication.Form1"_s, u"Edit1=Text"_s },
        { "a key read back as a comment", u"TApplication.Form1"_s, u";Edit1_Text"_s },
        { "a key cut by a line break", u"TApplication.Form1"_s, u"Edit1\r\nText"_s },
        { "a section cut by a line break", u"TApplication\nForm1"_s, u"Edit1_Text"_s },
        // A pasted line break would start a line, or a section such as [Evil], of its own.
        { "a value with a line feed", u"TApplication.Form1"_s, u"Edit1_Text"_s, u"/tmp/a\n[Evil]\nk=v"_s },
        { "a value with a carriage return", u"TApplication.Form1"_s, u"Edit2_Text"_s, u"run\rmore"_s },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessionBytes(readIni("[x]\r\na=1\r\n"), c.section, { { c.key, c.value } }), std::nullopt) << c.what;
    }
}

// Every way a save ends comes back as one outcome; only a written one changes the file.
TEST(SettingsDisk, EverySaveEndsInOneOutcome)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"growmeter.ini"_s);
    const QByteArray old = "[TApplication.Form1]\r\nEdit1_Text=/data/old\r\n";
    put(path, old);
    SettingsDisk disk;
    using Result = SaveOutcome::Result;

    const SaveOutcome refused = disk.update({ path, QString(), section, { { u"Edit1=Text"_s, u"/x"_s } } });
    EXPECT_EQ(refused.result, Result::refused);
    EXPECT_EQ(held(path), old);

    const SaveOutcome same = disk.update({ path, QString(), section, { { u"Edit1_Text"_s, u"/data/old"_s } } });
    EXPECT_EQ(same.result, Result::alreadyHeld);
    EXPECT_EQ(same.held, old);

    const SaveOutcome written = disk.update({ path, QString(), section, { { u"Edit1_Text"_s, u"/data/new"_s } } });
    EXPECT_EQ(written.result, Result::written);
    EXPECT_EQ(held(path), "[TApplication.Form1]\r\nEdit1_Text=/data/new\r\n");
    EXPECT_EQ(written.held, held(path));

    // A folder under the file's name is no file to save.
    const QString folder = dir.filePath(u"folder.ini"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(disk.update({ folder, QString(), section, { { u"Edit1_Text"_s, u"/x"_s } } }).result, Result::failed);
}

// Typing a path, a key every 150 ms, writes the file once, a pause after the last key;
// until then the file keeps what it held.
TEST(SettingsFile, TypingIsSavedOnceAfterThePause)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"growmeter.ini"_s);
    const QByteArray before = "; mine\r\n[TApplication.Form1]\r\nEdit1_Text=/before\r\nSpinEdit1_Value=1\r\n";
    put(path, before);
    DrivenTime time;
    SettingsFile file(path, QString(), section, time.timing());
    file.load();
    file.start({ { u"Edit1_Text"_s, u"/before"_s }, { u"SpinEdit1_Value"_s, u"1"_s } });
    time.advance(file, 10s);
    EXPECT_EQ(file.writes(), 0) << "restored values are no change";

    const QString typed = u"/srv/recorder/2026-12-17/channel-07/take-0042/audio-left.wav"_s;
    ASSERT_EQ(typed.size(), 60);
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        file.change(0, typed.left(n));
        time.advance(file, 150ms);
        ASSERT_TRUE(file.settle(5s));
        ASSERT_EQ(held(path), before) << "saved while typing, at key " << n;
    }
    EXPECT_TRUE(file.pending());
    time.advance(file, SettingsFile::pause - 150ms - 1ms);
    ASSERT_TRUE(file.settle(5s));
    EXPECT_EQ(held(path), before) << "saved before the pause was over";
    time.advance(file, 1ms);
    ASSERT_TRUE(file.settle(5s));
    EXPECT_FALSE(file.pending());
    const QByteArray saved
        = "; mine\r\n[TApplication.Form1]\r\nEdit1_Text=" + typed.toUtf8() + "\r\nSpinEdit1_Value=1\r\n";
    EXPECT_EQ(held(path), saved);
    EXPECT_EQ(file.writes(), 1);

    // A change undone before the pause: the file holds those bytes already.
    file.change(1, u"5"_s);
    time.advance(file, 200ms);
    file.change(1, u"1"_s);
    time.advance(file, 5s);
    ASSERT_TRUE(file.settle(5s));
    EXPECT_EQ(file.writes(), 1);

    // What another copy wrote meanwhile outside these values stays, as at a close.
    put(path, saved + "\r\n[Other]\r\nk=1\r\n");
    file.change(1, u"9"_s);
    time.advance(file, SettingsFile::pause);
    ASSERT_TRUE(file.settle(5s));
    EXPECT_EQ(held(path),
        "; mine\r\n[TApplication.Form1]\r\nEdit1_Text=" + typed.toUtf8()
            + "\r\nSpinEdit1_Value=9\r\n\r\n[Other]\r\nk=1\r\n");
    EXPECT_EQ(file.writes(), 2);
}

// The end's flush writes what changed since the last save, onto the file as this run
// knows it, making the folders a first save in the user's folders makes; then nothing is
// left to write.
TEST(SettingsFile, TheEndFlushesWhatIsPending)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(u"config"_s);
    const QString path = base + u"/growmeter/growmeter.ini"_s;
    DrivenTime time;
    SettingsFile file(path, base, section, time.timing());
    EXPECT_FALSE(file.flush(3s)) << "flushed a file never read";
    EXPECT_FALSE(QFile::exists(path));
    file.load();
    file.start({ { u"Edit1_Text"_s, QString() } });
    file.change(0, u"/data/last second"_s);
    ASSERT_TRUE(file.flush(3s));
    EXPECT_EQ(held(path), "[TApplication.Form1]\r\nEdit1_Text=/data/last second\r\n");
    EXPECT_FALSE(file.pending());
    EXPECT_EQ(file.writes(), 1);
    EXPECT_TRUE(file.flush(3s));
    EXPECT_EQ(file.writes(), 1);
}

} // namespace
