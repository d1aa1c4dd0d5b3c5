// What only Windows can show: sharing modes and the regional settings. (Suite names
// steer clear of the Win32 function names, some of which are macros.)
#include "platform.h"
#include "testsupport.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(ReadingASharedFile, AFileAnotherProgramHoldsForWritingIsUnreadable)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.ini");
    {
        Writer writer(path);
        ASSERT_TRUE(writer.isOpen());
        ASSERT_TRUE(writer.append("[TApplication.Form1]\r\n"));
        EXPECT_EQ(platform::readFile(path).status, platform::ReadStatus::unreadable);
        EXPECT_FALSE(platform::replaceFile(path, "x"));
    }
    EXPECT_EQ(platform::readFile(path).status, platform::ReadStatus::ok);
    EXPECT_EQ(dir.names(), std::vector<std::string> { "growmeter.ini" });
}

TEST(AppendingToASharedFile, AnEntryWhileAnotherProgramLocksTheFileIsMissingAndTheNextArrives)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.log");
    {
        Writer locker(path);
        ASSERT_TRUE(locker.isOpen());
        EXPECT_FALSE(platform::appendToFile(path, "missing\r\n"));
    }
    EXPECT_TRUE(platform::appendToFile(path, "next\r\n"));
    EXPECT_EQ(contents(path), "next\r\n");
}

// The user's regional settings, changed while the program runs, and put back afterwards.
TEST(RegionalSeparators, FollowTheUsersSettings)
{
    wchar_t savedDate[8] {};
    wchar_t savedTime[8] {};
    ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, savedDate, 8), 0);
    ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, savedTime, 8), 0);

    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, L"."));
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, L"-"));
    const std::optional<platform::Separators> changed = platform::regionalSeparators();
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, savedDate);
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, savedTime);

    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->date, ".");
    EXPECT_EQ(changed->time, "-");
    const std::optional<platform::Separators> restored = platform::regionalSeparators();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(fsPath(restored->date).wstring(), std::wstring(savedDate, 1));
    EXPECT_EQ(fsPath(restored->time).wstring(), std::wstring(savedTime, 1));
}

} // namespace
