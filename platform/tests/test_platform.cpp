// The platform layer on the system it was built for: these tests run natively on Linux
// and, cross-built with mingw-w64, on Windows under Wine.
#include "platform/platform.h"
#include "platform/replace.h"
#include "platform/tests/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace testsupport;

namespace {

TEST(FileQueries, ExistenceAndSizeTable)
{
    const TempDir dir;
    writeFile(dir.file("plain.txt"), "hello");
    writeFile(dir.file("grüße 日本.log"), "abc");
    writeFile(dir.file("empty"), "");
    std::filesystem::create_directory(fsPath(dir.file("folder")));

    struct Case
    {
        std::string path;
        bool exists;
        std::int64_t size; // -2: not asked, a folder's size is the system's business
    };
    const Case cases[] = {
        { dir.file("plain.txt"), true, 5 },
        { dir.file("grüße 日本.log"), true, 3 },
        { dir.file("empty"), true, 0 },
        { dir.file("missing"), false, -1 },
        { dir.file("missing/below"), false, -1 },
        { dir.file("folder"), false, -2 },
        { "", false, -1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::fileExists(c.path), c.exists) << c.path;
        if (c.size != -2) {
            EXPECT_EQ(platform::fileSize(c.path), c.size) << c.path;
        }
        // The one-call query agrees with both; a folder is no file, whatever its size.
        const platform::FileStatus expected { c.exists, c.exists ? c.size : -1 };
        EXPECT_EQ(platform::fileStatus(c.path), expected) << c.path;
    }
}

TEST(FileQueries, SparseFileAbove4GiBShowsItsFullSize)
{
    const TempDir dir;
    const std::string path = dir.file("sparse.bin");
    const std::int64_t size = 5LL * 1024 * 1024 * 1024 + 1;
    if (!makeSparseFile(path, size))
        GTEST_SKIP() << "this file system cannot hold a sparse file of 5 GiB";
    EXPECT_TRUE(platform::fileExists(path));
    EXPECT_EQ(platform::fileSize(path), size);
    EXPECT_EQ(platform::fileStatus(path), (platform::FileStatus { true, size }));
}

TEST(FileQueries, SizeIsCurrentWhileAWriterHoldsTheFileOpen)
{
    // A recorder keeps its file open and growing; on Windows it may even deny others
    // any access. The queries still see the file and its size of the moment, and the
    // writer goes on undisturbed.
    const TempDir dir;
    const std::string path = dir.file("recording.dat");
    Writer writer(path);
    ASSERT_TRUE(writer.isOpen());
    ASSERT_TRUE(writer.append(std::string(1000, 'x')));
    EXPECT_TRUE(platform::fileExists(path));
    EXPECT_EQ(platform::fileSize(path), 1000);
    ASSERT_TRUE(writer.append(std::string(24, 'y')));
    EXPECT_EQ(platform::fileSize(path), 1024);
    EXPECT_EQ(platform::fileStatus(path), (platform::FileStatus { true, 1024 }));
    EXPECT_TRUE(writer.append("z"));
}

TEST(AppendToFile, CreatesAppendsAfterTheLastByteAndRecreates)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.log");
    EXPECT_TRUE(platform::appendToFile(path, "first\r\n"));
    EXPECT_EQ(contents(path), "first\r\n");
    writeFile(path, "first\r\npartial");
    EXPECT_TRUE(platform::appendToFile(path, "second\r\n"));
    EXPECT_EQ(contents(path), "first\r\npartialsecond\r\n");
    std::filesystem::remove(fsPath(path));
    EXPECT_TRUE(platform::appendToFile(path, "third\r\n"));
    EXPECT_EQ(contents(path), "third\r\n");

    const std::string other = dir.file("grüße.log");
    EXPECT_TRUE(platform::appendToFile(other, "ü\r\n"));
    EXPECT_EQ(contents(other), "ü\r\n");
}

TEST(AppendToFile, RefusesAFolderAndAMissingFolder)
{
    const TempDir dir;
    std::filesystem::create_directory(fsPath(dir.file("growmeter.log")));
    EXPECT_FALSE(platform::appendToFile(dir.file("growmeter.log"), "line\r\n"));
    EXPECT_TRUE(std::filesystem::is_empty(fsPath(dir.file("growmeter.log"))));
    EXPECT_FALSE(platform::appendToFile(dir.file("no/such/folder.log"), "line\r\n"));
    EXPECT_EQ(dir.names(), std::vector<std::string> { "growmeter.log" });
}

TEST(AppendToFile, TwoProcessesNeitherInterleaveInsideALineNorLoseOne)
{
    const TempDir dir;
    const std::string path = dir.file("shared.log");
    constexpr int linesPerWriter = 1000;
    Process a({ "append", path, "a", std::to_string(linesPerWriter) });
    Process b({ "append", path, "b", std::to_string(linesPerWriter) });
    ASSERT_TRUE(a.started() && b.started());
    ASSERT_EQ(a.wait(), 0);
    ASSERT_EQ(b.wait(), 0);

    const std::string text = contents(path);
    ASSERT_EQ(text.size(), std::size_t(2 * linesPerWriter * 202));
    int counts[2] = {};
    for (std::size_t at = 0; at < text.size(); at += 202) {
        const std::string line = text.substr(at, 202);
        const bool whole = line == std::string(200, 'a') + "\r\n" || line == std::string(200, 'b') + "\r\n";
        ASSERT_TRUE(whole) << "line " << at / 202 << " is mixed";
        ++counts[line[0] - 'a'];
    }
    EXPECT_EQ(counts[0], linesPerWriter);
    EXPECT_EQ(counts[1], linesPerWriter);
}

TEST(ReadFile, WholeFileMissingOrFolder)
{
    const TempDir dir;
    const std::string bytes = std::string("[TApplication.Form1]\r\nEdit1_Text=grüße\r\n") + std::string(100000, 'x');
    writeFile(dir.file("growmeter.ini"), bytes);
    std::filesystem::create_directory(fsPath(dir.file("folder.ini")));

    const platform::ReadResult read = platform::readFile(dir.file("growmeter.ini"));
    EXPECT_EQ(read.status, platform::ReadStatus::ok);
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(platform::readFile(dir.file("missing.ini")).status, platform::ReadStatus::missing);
    EXPECT_EQ(platform::readFile(dir.file("missing/below.ini")).status, platform::ReadStatus::missing);
    // A folder named like the file is no file at all, as in the existence test.
    EXPECT_EQ(platform::readFile(dir.file("folder.ini")).status, platform::ReadStatus::missing);
}

TEST(ReplaceFile, CreatesAndReplacesWholeLeavingNothingBeside)
{
    const TempDir dir;
    const std::string path = dir.file("grüße.ini");
    EXPECT_TRUE(platform::replaceFile(path, "first\r\n"));
    EXPECT_EQ(contents(path), "first\r\n");
    EXPECT_TRUE(platform::replaceFile(path, std::string(5000, 'l')));
    EXPECT_EQ(contents(path), std::string(5000, 'l'));
    EXPECT_TRUE(platform::replaceFile(path, "short"));
    EXPECT_EQ(contents(path), "short");
    EXPECT_TRUE(platform::replaceFile(path, ""));
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(dir.names(), std::vector<std::string> { "grüße.ini" });

    EXPECT_FALSE(platform::replaceFile(dir.file("no/such/folder.ini"), "x"));
    std::filesystem::create_directory(fsPath(dir.file("folder.ini")));
    EXPECT_FALSE(platform::replaceFile(dir.file("folder.ini"), "x"));
    EXPECT_TRUE(std::filesystem::is_directory(fsPath(dir.file("folder.ini"))));
}

TEST(ReplaceFile, ReadOnlyFileIsLeftAsItWas)
{
    const TempDir dir;
    const std::string path = dir.file("growmeter.ini");
    writeFile(path, "old\r\n");
    std::filesystem::permissions(fsPath(path),
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    EXPECT_EQ(runUnprivileged([&] { return platform::replaceFile(path, "new\r\n") ? 1 : 0; }), 0);
    EXPECT_EQ(contents(path), "old\r\n");
    // Also for whoever may write anything (root, an administrator): read-only means never written.
    EXPECT_FALSE(platform::replaceFile(path, "new\r\n"));
    EXPECT_EQ(contents(path), "old\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string> { "growmeter.ini" });
}

TEST(ReplaceFile, InterruptedAndConcurrentReplacesLeaveOneWholeFileAndAtMostOneTemporary)
{
    // Two processes, as two copies of the program sharing a settings file, replace it
    // at once and are killed in the middle of their work, again and again. The file
    // always holds one whole content, there is never more than one temporary file
    // beside it, and the next replace clears that up.
    const TempDir dir;
    const std::string path = dir.file("growmeter.ini");
    constexpr std::size_t size = 1 << 20;
    for (int round = 0; round < 20; ++round) {
        Process first({ "replace", path, std::to_string(size) });
        Process second({ "replace", path, std::to_string(size) });
        ASSERT_TRUE(first.started() && second.started());
        ASSERT_TRUE(waitUntil([&] { return platform::fileSize(path) == std::int64_t(size); }));
        // Killed at a different moment of their work each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        first.kill();
        second.kill();

        const std::vector<std::string> names = dir.names();
        ASSERT_LE(names.size(), 2U) << "round " << round << ": " << testing::PrintToString(names);
        for (const std::string& name : names)
            ASSERT_TRUE(name == "growmeter.ini" || name == "growmeter.ini.tmp") << name;
        const std::string text = contents(path);
        ASSERT_EQ(text.size(), size) << "round " << round;
        ASSERT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "round " << round << ": mixed content";
    }
    EXPECT_TRUE(platform::replaceFile(path, "final"));
    EXPECT_EQ(contents(path), "final");
    EXPECT_EQ(dir.names(), std::vector<std::string> { "growmeter.ini" });
}

// The one write of a rewrite in place covers every old byte: should the cut after it
// never come, what the file holds past the new text is blanks, never old lines.
TEST(ReplaceFile, ARewriteInPlaceCoversTheOldContentInItsOneWrite)
{
    struct Case
    {
        std::string fresh;
        std::size_t oldSize;
        std::string written;
    };
    const Case cases[] = {
        { "[s]\r\nk=1\r\n", 13, "[s]\r\nk=1\r\n   " },
        { "[s]\r\nk=1\r\n", 10, "[s]\r\nk=1\r\n" },
        { "[s]\r\nk=1\r\n", 5, "[s]\r\nk=1\r\n" },
        { "", 3, "   " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::paddedForRewrite(c.fresh, c.oldSize), c.written) << c.fresh << " over " << c.oldSize;
}

TEST(Folders, FoundMadeAndAskedForWriteAccess)
{
    const TempDir dir;
    const std::string file = dir.file("growmeter.ini");
    writeFile(file, "x");
    EXPECT_TRUE(platform::isDirectory(dir.path()));
    EXPECT_FALSE(platform::isDirectory(file));
    EXPECT_FALSE(platform::isDirectory(dir.file("missing")));

    const std::string made = dir.file("grüße");
    EXPECT_TRUE(platform::makeDirectory(made, 0700));
    EXPECT_TRUE(platform::isDirectory(made));
    EXPECT_FALSE(platform::makeDirectory(made, 0700));
    EXPECT_FALSE(platform::makeDirectory(dir.file("missing/below"), 0700));

    EXPECT_TRUE(platform::canWriteOrCreate(file));
    EXPECT_TRUE(platform::canWriteOrCreate(dir.file("new.ini")));
    EXPECT_FALSE(platform::canWriteOrCreate(dir.file("missing/new.ini")));
    EXPECT_EQ(dir.names(), (std::vector<std::string> { "growmeter.ini", "grüße" }));
    std::filesystem::permissions(fsPath(file), std::filesystem::perms::owner_read);
    EXPECT_EQ(runUnprivileged([&] { return platform::canWriteOrCreate(file) ? 1 : 0; }), 0);
}

TEST(SplitCommandLine, BlanksSeparateAndDoubleQuotesGroup)
{
    using Items = std::vector<std::string>;
    const std::pair<const char*, Items> cases[] = {
        { "notepad.exe", { "notepad.exe" } },
        { "  prog   a\tb  ", { "prog", "a", "b" } },
        { "\"/opt/my tools/prog\" \"two words\" x", { "/opt/my tools/prog", "two words", "x" } },
        { "a\"b c\"d", { "ab cd" } },
        { "prog \"\"", { "prog", "" } },
        { "prog \"unterminated rest", { "prog", "unterminated rest" } },
        { "prog a|b >out <in %PATH% $HOME ; & 'q'",
            { "prog", "a|b", ">out", "<in", "%PATH%", "$HOME", ";", "&", "'q'" } },
        { "prog back\\slash grüße", { "prog", "back\\slash", "grüße" } },
        { "   ", {} },
        { "", {} },
    };
    for (const auto& [line, items] : cases)
        EXPECT_EQ(platform::splitCommandLine(line), items) << line;
}

TEST(StartProcess, AMissingProgramGivesTheSystemsCodeForAMissingFile)
{
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    const platform::Started started = platform::startProcess("no-such-program-4711 --flag");
    EXPECT_EQ(started.error, 2);
    EXPECT_NE(platform::startProcess("   ").error, 0);
}

TEST(StartProcess, ProgramAndArgumentsWithBlanksAndNonAsciiArriveIntact)
{
    const TempDir dir;
    const std::string folder = dir.file("my tools ü");
    std::filesystem::create_directory(fsPath(folder));
    const std::filesystem::path helper = fsPath(helperPath());
    const std::string program = utf8(fsPath(folder) / fsPath("helper grüße" + utf8(helper.extension())));
    std::filesystem::copy_file(helper, fsPath(program));
    const std::string out = dir.file("args ü.txt");

    const platform::Started started = platform::startProcess(
        "\"" + program + "\" args \"" + out + "\" plain \"two words\" grüße 日本語 a|b %PATH% $HOME >x");
    ASSERT_EQ(started.error, 0);
    EXPECT_NE(started.processId, 0);
    ASSERT_TRUE(waitUntil([&] { return platform::fileExists(out); }));
    EXPECT_EQ(contents(out), "plain\ntwo words\ngrüße\n日本語\na|b\n%PATH%\n$HOME\n>x\n");
    EXPECT_TRUE(waitUntil([&] { return platform::collectChild(started.processId); }));
}

} // namespace
