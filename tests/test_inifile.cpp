#include "settings/inifile.h"

#include <gtest/gtest.h>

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

} // namespace
