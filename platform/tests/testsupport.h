#pragma once

// What the platform tests need of the system besides the layer under test: folders,
// fixtures and child processes. Paths are UTF-8, as in the layer. The system's own part
// lives in testsupport_posix.cpp or testsupport_windows.cpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

std::filesystem::path fsPath(const std::string& utf8);
std::string utf8(const std::filesystem::path& path);

// A new empty folder, removed with all it holds at the end of the scope.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const;
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string m_path;
};

void writeFile(const std::string& path, std::string_view bytes);
// The file's bytes, or "<none>" when it cannot be read.
std::string contents(const std::string& path);

// Polls until the condition holds or the deadline passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000);

// Both parts below differ per system.

bool makeSparseFile(const std::string& path, std::int64_t size);

// Runs the body as a user without privileges and returns its result: on POSIX in a
// child process that drops root's rights (root ignores permissions), on Windows right
// here (a read-only file is read-only for everyone).
int runUnprivileged(const std::function<int()>& body);

// The helper program built beside the tests (platform_test_helper).
std::string helperPath();

// The program's arguments as UTF-8, whatever the system's own encoding of them.
std::vector<std::string> arguments(int argc, char** argv);

// A child process running the helper program with the given arguments.
class Process
{
public:
    explicit Process(const std::vector<std::string>& arguments);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const;
    // The exit code, or -1 when the child is still running at the deadline.
    int wait(int milliseconds = 60000);
    void kill();

private:
    std::intptr_t m_handle = -1;
};

// Holds a file open for writing and keeps adding to it, as a recorder does; on Windows
// it lets nobody else open the file for reading or writing meanwhile.
class Writer
{
public:
    explicit Writer(const std::string& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool isOpen() const;
    bool append(std::string_view bytes);

private:
    std::intptr_t m_handle = -1;
};

} // namespace testsupport
