#include "settings/sessionvalues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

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
