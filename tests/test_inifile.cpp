#include "settings/inifile.h"
#include "settings/sessionvalues.h"
#include "settings/settingsfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

struct RewriteCase
{
    const char* name;
    QByteArray in;
    QByteArray out;
};

class Rewrite : public ::testing::TestWithParam<RewriteCase>
{ };

TEST_P(Rewrite, ReadThenWrite)
{
    const RewriteCase& c = GetParam();
    const QByteArray written = writeIni(readIni(c.in));
    EXPECT_EQ(written.toStdString(), c.out.toStdString());
    // What was written reads back to itself.
    EXPECT_EQ(writeIni(readIni(written)).toStdString(), c.out.toStdString());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(IniFile, Rewrite, ::testing::Values(
    RewriteCase{ "Empty", "", "" },
    RewriteCase{ "OnlyBlankLines", " \r\n\t\n\n", "" },
    RewriteCase{ "LeadingBlock", "; first\n;second\nk = v\nbare\n[S]\na=1\n",
                 "; first\r\n;second\r\nk=v\r\nbare\r\n[S]\r\na=1\r\n" },
    RewriteCase{ "LinesBeforeFirstHeaderDropped", "junk\nk=v\n[S]\na=1\n", "[S]\r\na=1\r\n" },
    RewriteCase{ "DroppedOnlyUntilFirstComment", "junk\n; c\nk=v\n[S]\n", "; c\r\nk=v\r\n[S]\r\n" },
    RewriteCase{ "DuplicatesKept", "[S]\na=1\nA=2\n[s]\na=3\n", "[S]\r\na=1\r\nA=2\r\n\r\n[s]\r\na=3\r\n" },
    RewriteCase{ "BlanksAroundEquals", "[S]\n  key \t=  b c  \n", "[S]\r\nkey=b c\r\n" },
    RewriteCase{ "BlankInsideBrackets", "  [ S ]  \n", "[ S ]\r\n" },
    RewriteCase{ "EmptyNameHeader", "[]\nk=v", "[]\r\nk=v\r\n" },
    RewriteCase{ "LoneBracketIsNoHeader", "[S]\n[\n]\n[x", "[S]\r\n[\r\n]\r\n[x\r\n" },
    RewriteCase{ "BlankLinesBecomeOneBetweenSections", "[A]\n\n\na=1\n\n\n[B]\n\nb=2\n\n\n",
                 "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n" },
    RewriteCase{ "OtherSectionsAndCommentsKeptInOrder", "[Z]\n;note\nz=1\n[TApplication.Form1]\nEdit1_Text=x\n[A]\n;end\n",
                 "[Z]\r\n;note\r\nz=1\r\n\r\n[TApplication.Form1]\r\nEdit1_Text=x\r\n\r\n[A]\r\n;end\r\n" },
    RewriteCase{ "ByteOrderMarkHidesFirstHeader", "\xEF\xBB\xBF[S]\na=1\n[T]\nb=2", "[T]\r\nb=2\r\n" },
    RewriteCase{ "LineEndings", "[S]\ra=1\rb=2\r\nc=3\nd=4\n\re=5", "[S]\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\ne=5\r\n" },
    RewriteCase{ "ValueHoldingEquals", "[S]\nk = a=b = c\n", "[S]\r\nk=a=b = c\r\n" },
    RewriteCase{ "QuotedValuesKeptAsWritten", "[S]\nk=\"x\"\nq=' y '\n", "[S]\r\nk=\"x\"\r\nq=' y '\r\n" },
    RewriteCase{ "CommentAndBareLinesInSection", "[S]\n ; note = 1 \nbare line\n=v\n=\n",
                 "[S]\r\n; note = 1\r\nbare line\r\n=v\r\n=\r\n" },
    RewriteCase{ "ControlCharactersTrimmed", QByteArrayLiteral("\t[S]\x01\n\0a=\x1f" "1\x7f\x02"), "[S]\r\na=1\x7f\r\n" },
    RewriteCase{ "InvalidUtf8KeptByteForByte", "[\xff\xfe]\nk=\xc3\n", "[\xff\xfe]\r\nk=\xc3\r\n" }),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(IniFile, LookUp)
{
    const IniImage image = readIni("; top\n[ S ]\nk=blank\n"
                                   "[tapplication.FORM1]\n;k=comment\nK=first\nk=second\n"
                                   "dq=\"a b\"\nsq='c'\nmixed=\"d'\none=\"\nempty=\"\"\nin=a\"b\"\n"
                                   "[\xc3\x84]\nu=1\n[TApplication.Form1]\nk=later section\n");
    struct Case
    {
        QString section, key;
        std::optional<QString> value;
    };
    const Case cases[] = {
        { u"TApplication.Form1"_s, u"k"_s, u"first"_s },
        { u"TAPPLICATION.form1"_s, u"K"_s, u"first"_s },
        { u"TApplication.Form1"_s, u"dq"_s, u"a b"_s },
        { u"TApplication.Form1"_s, u"sq"_s, u"c"_s },
        { u"TApplication.Form1"_s, u"mixed"_s, u"\"d'"_s },
        { u"TApplication.Form1"_s, u"one"_s, u"\""_s },
        { u"TApplication.Form1"_s, u"empty"_s, u""_s },
        { u"TApplication.Form1"_s, u"in"_s, u"a\"b\""_s },
        { u"TApplication.Form1"_s, u";k"_s, std::nullopt },
        { u"TApplication.Form1"_s, u"missing"_s, std::nullopt },
        { u"S"_s, u"k"_s, std::nullopt },
        { u" S "_s, u"k"_s, u"blank"_s },
        { u"; top"_s, u"k"_s, std::nullopt },
        { u"\u00c4"_s, u"u"_s, u"1"_s },
        { u"\u00e4"_s, u"u"_s, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(iniValue(image, c.section, c.key), c.value) << c.section.toStdString() << " " << c.key.toStdString();
}

TEST(IniFile, SetValue)
{
    IniImage image = readIni("; top\n[other]\nk=1\n[tapplication.form1]\n;c\nedit1_text=old\nEdit1_Text=dup\n");
    setIniValue(image, u"TApplication.Form1"_s, u"Edit1_Text"_s, u"new"_s);
    setIniValue(image, u"TApplication.Form1"_s, u"Form1_Top"_s, u"-5"_s);
    setIniValue(image, u"Fresh"_s, u"a"_s, u"\u00e9"_s);
    setIniValue(image, u"Fresh"_s, u"b"_s, QString());
    EXPECT_EQ(writeIni(image).toStdString(),
        "; top\r\n[other]\r\nk=1\r\n\r\n[tapplication.form1]\r\n;c\r\nedit1_text=new\r\nEdit1_Text=dup\r\n"
        "Form1_Top=-5\r\n\r\n[Fresh]\r\na=\xc3\xa9\r\nb=\r\n");
}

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
    };
    const Case cases[] = {
        { "a key read back as another", u"TApplication.Form1"_s, u"Edit1=Text"_s },
        { "a key read back as a comment", u"TApplication.Form1"_s, u";Edit1_Text"_s },
        { "a key cut by a line break", u"TApplication.Form1"_s, u"Edit1\r\nText"_s },
        { "a section cut by a line break", u"TApplication\nForm1"_s, u"Edit1_Text"_s },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessionBytes(readIni("[x]\r\na=1\r\n"), c.section, { { c.key, u"/data"_s } }), std::nullopt)
            << c.what;
    }
}

TEST(SettingsDisk, ARefusedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"growmeter.ini"_s);
    const QByteArray old = "[TApplication.Form1]\r\nEdit1_Text=/data/old\r\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    SettingsDisk disk;
    QByteArray written = "untouched";
    EXPECT_FALSE(disk.update(
        path, QString(), [](const IniImage&) { return std::nullopt; }, &written));
    EXPECT_EQ(written, "untouched");
    const auto held = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    EXPECT_EQ(held(), old);
    EXPECT_TRUE(disk.update(
        path, QString(), [](const IniImage& image) { return std::optional(writeIni(image) + ";x\r\n"); }, &written));
    EXPECT_EQ(held(), old + ";x\r\n");
    EXPECT_EQ(written, held());
}

// The save at the end writes the bytes rendered beforehand, making the folders a first
// save in the user's folders makes, and leaves nothing pending behind it.
TEST(ExitSave, WritesWhatWasPrepared)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(u"config"_s);
    const QString path = base + u"/growmeter/growmeter.ini"_s;
    ExitSave save;
    EXPECT_FALSE(save.pending());
    EXPECT_TRUE(save.run(std::chrono::milliseconds(3000)));
    EXPECT_FALSE(QFile::exists(path));

    save.prepare(path, base, "[s]\r\nk=1\r\n");
    EXPECT_TRUE(save.pending());
    ASSERT_TRUE(save.run(std::chrono::milliseconds(3000)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[s]\r\nk=1\r\n");
    EXPECT_FALSE(save.pending());

    save.prepare(path, base, "[s]\r\nk=2\r\n");
    save.saved("[s]\r\nk=2\r\n");
    EXPECT_FALSE(save.pending());
}

TEST(SessionValues, WholeNumbers)
{
    const std::pair<QString, qint32> cases[] = {
        { u"0"_s, 0 },
        { u"42"_s, 42 },
        { u"+42"_s, 42 },
        { u"-42"_s, -42 },
        { u"007"_s, 7 },
        { u" \t 12"_s, 12 },
        { u"\t -3 \r"_s, -3 },
        { u"2147483647"_s, 2147483647 },
        { u"-2147483648"_s, -2147483647 - 1 },
        { u"2147483648"_s, 0 },
        { u"-2147483649"_s, 0 },
        { u"99999999999999999999"_s, 0 },
        { u"$1F"_s, 31 },
        { u"x1f"_s, 31 },
        { u"X1F"_s, 31 },
        { u"0x1F"_s, 31 },
        { u"0XfF"_s, 255 },
        { u"-$10"_s, -16 },
        { u"+0x10"_s, 16 },
        { u"$7FFFFFFF"_s, 2147483647 },
        { u"$80000000"_s, -2147483647 - 1 },
        { u"$FFFFFFFF"_s, -1 },
        { u"$000000000001"_s, 1 },
        { u"$100000000"_s, 0 },
        { u"-$FFFFFFFF"_s, 1 },
        { u"%101"_s, 5 },
        { u"-%11111111111111111111111111111111"_s, 1 },
        { u"%102"_s, 0 },
        { u"&17"_s, 15 },
        { u"&8"_s, 0 },
        { u"&37777777777"_s, -1 },
        { u"&40000000000"_s, 0 },
        { u""_s, 0 },
        { u"-"_s, 0 },
        { u"$"_s, 0 },
        { u"0x"_s, 0 },
        { u"$-1"_s, 0 },
        { u"--1"_s, 0 },
        { u"1 2"_s, 0 },
        { u"12abc"_s, 0 },
        { u"1.5"_s, 0 },
        { u"1e3"_s, 0 },
        { u"word"_s, 0 },
        { u"True"_s, 0 },
        { u"\u0661"_s, 0 },
        { u"\uff11"_s, 0 },
        { QString(255, u'0') + u"1"_s, 0 },
        { QString(254, u'0') + u"1"_s, 1 },
        { u"  "_s + QString(254, u'0') + u"1  "_s, 1 },
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(wholeNumberFromText(text), number) << text.toStdString();
}

TEST(SessionValues, YesNo)
{
    const std::pair<QString, bool> cases[] = {
        { u"0"_s, false },
        { u"1"_s, true },
        { u"2"_s, true },
        { u"256"_s, false },
        { u"257"_s, true },
        { u"-256"_s, false },
        { u"$100"_s, false },
        { u"True"_s, false },
        { u"yes"_s, false },
        { u""_s, false },
        { u"-1"_s, true },
    };
    for (const auto& [text, yes] : cases)
        EXPECT_EQ(yesNoFromText(text), yes) << text.toStdString();
}

TEST(SessionValues, Texts)
{
    EXPECT_EQ(textOfWholeNumber(0), u"0"_s);
    EXPECT_EQ(textOfWholeNumber(-2147483647 - 1), u"-2147483648"_s);
    EXPECT_EQ(textOfWholeNumber(100000), u"100000"_s);
    EXPECT_EQ(textOfYesNo(true), u"1"_s);
    EXPECT_EQ(textOfYesNo(false), u"0"_s);
}

} // namespace
