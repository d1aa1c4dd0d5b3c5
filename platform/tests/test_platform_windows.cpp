// What only Windows can show: sharing modes and the regional settings. (Suite names
// steer clear of the Win32 function names, some of which are macros.)
#include "platform/platform.h"
#include "platform/tests/testsupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(ReplacingALinkedFile, RewritesItInPlaceSoThatEveryLinkShowsTheNewContent)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.ini");
    writeFile(path, std::string(300, 'o'));
    ASSERT_TRUE(CreateHardLinkW(fsPath(dir.file("other.ini")).c_str(), fsPath(path).c_str(), nullptr));
    ASSERT_TRUE(platform::replaceFile(path, "new\r\n"));
    EXPECT_EQ(contents(path), "new\r\n");
    EXPECT_EQ(contents(dir.file("other.ini")), "new\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string> { "growmeter.ini", "other.ini" }));
}

// A small disk that scripts/test-windows mounts (a tmpfs of 64 KiB, seen through Wine's
// drive Z:), filled up before each write.
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* folder = std::getenv("GROWMETER_SMALL_DISK");
        if (!folder || !*folder)
            GTEST_SKIP() << "GROWMETER_SMALL_DISK names no small disk";
        disk = folder;
    }
    void TearDown() override
    {
        if (!disk.empty())
            std::filesystem::remove_all(fsPath(disk) / "test");
    }
    std::string file(const std::string& name) const
    {
        std::filesystem::create_directories(fsPath(disk) / "test");
        return utf8(fsPath(disk) / "test" / fsPath(name));
    }
    // Takes every free block, so that a file grows only within its last block.
    void fill() const
    {
        Writer filler(file("filler"));
        const std::string block(4096, 'f');
        while (filler.append(block)) { }
    }
    void unfill() const { std::filesystem::remove(fsPath(file("filler"))); }

    std::string disk;
};

TEST_F(FullDisk, AnEntryThatDoesNotFitIsTakenBackWhole)
{
    // The log's last block has room for 18 more bytes.
    const std::string path = file("growmeter.log");
    const std::string earlier(4096 - 18, 'e');
    writeFile(path, earlier);
    fill();
    const std::string entry = "2026/12/16 02:10:01:000 size:100 delta:0 - Could be a problem here!!!\r\n";
    EXPECT_FALSE(platform::appendToFile(path, entry));
    EXPECT_EQ(contents(path), earlier);
    unfill();
    EXPECT_TRUE(platform::appendToFile(path, entry));
    EXPECT_EQ(contents(path), earlier + entry);
}

TEST_F(FullDisk, AReplaceKeepsTheOldContentAndLeavesNothingBeside)
{
    const std::string old(100, 'o');
    const std::string path = file("growmeter.ini");
    writeFile(path, old);
    fill();
    EXPECT_FALSE(platform::replaceFile(path, std::string(5000, 'n')));
    EXPECT_EQ(contents(path), old);
    EXPECT_FALSE(platform::fileExists(path + ".tmp"));

    // In place, for a file with a second link.
    ASSERT_TRUE(CreateHardLinkW(fsPath(file("other.ini")).c_str(), fsPath(path).c_str(), nullptr));
    EXPECT_FALSE(platform::replaceFile(path, std::string(5000, 'n')));
    EXPECT_EQ(contents(path), old);
    EXPECT_EQ(contents(file("other.ini")), old);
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
    const std::optional<platform::RegionalSeparators> changed = platform::regionalSeparators();
    // A character outside the Basic Multilingual Plane comes whole, as UTF-8.
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, L"\U0001F642x"));
    const std::optional<platform::RegionalSeparators> emoji = platform::regionalSeparators();
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, savedDate);
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, savedTime);

    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->date, ".");
    EXPECT_EQ(changed->time, "-");
    ASSERT_TRUE(emoji.has_value());
    EXPECT_EQ(emoji->date, "\xF0\x9F\x99\x82");
    const std::optional<platform::RegionalSeparators> restored = platform::regionalSeparators();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(fsPath(restored->date).wstring(), std::wstring(savedDate, 1));
    EXPECT_EQ(fsPath(restored->time).wstring(), std::wstring(savedTime, 1));
}

// The user's folders come from the environment as UTF-16: a name outside the ANSI code
// page arrives whole; one longer than MAX_PATH too.
TEST(UserFolders, AppDataAndLocalAppDataWithTheProgramsOwnFolder)
{
    const std::wstring roaming = L"C:\\Users\\J\u00f8rgen \u5f20\\AppData\\Roaming";
    const std::wstring local = L"D:\\" + std::wstring(300, L'x');
    wchar_t savedRoaming[1024] {};
    wchar_t savedLocal[1024] {};
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", savedRoaming, 1024), 0u);
    ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", savedLocal, 1024), 0u);
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", roaming.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str()));
    const platform::UserFolders set = platform::userFolders();
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
    const platform::UserFolders unset = platform::userFolders();
    SetEnvironmentVariableW(L"APPDATA", savedRoaming);
    SetEnvironmentVariableW(L"LOCALAPPDATA", savedLocal);

    EXPECT_EQ(fsPath(set.config).wstring(), roaming);
    EXPECT_EQ(fsPath(set.state).wstring(), local);
    EXPECT_EQ(set.program, "Growmeter");
    EXPECT_EQ(fsPath(set.installFolder).wstring(), local + L"\\Programs\\Growmeter");
    EXPECT_TRUE(set.home.empty());
    EXPECT_TRUE(unset.config.empty());
}

} // namespace
