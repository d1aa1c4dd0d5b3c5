#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every call the program's core makes to the operating system, in plain C++ so that it
// builds and is tested on its own for each system. Paths, texts and command lines are
// UTF-8; on Windows they become UTF-16 at the system call. The build picks
// platform_posix.cpp or platform_windows.cpp: no other file asks which system it is on.
namespace platform {

// True when the path names an existing entry that is not a directory. Links are
// followed, as by fileSize, so both queries always judge a path alike.
bool fileExists(const std::string& path);

// The file's size in bytes, as the file system holds it now, or -1 when there is no
// entry. The file's contents are never opened: its writer may hold it locked.
std::int64_t fileSize(const std::string& path);

// What one look at a path found: whether it names an existing entry that is not a
// directory, and if so its size in bytes as the file system holds it now (else -1).
struct FileStatus
{
    bool exists = false;
    std::int64_t size = -1;
    bool operator==(const FileStatus&) const = default;
};

// Existence and size from one call to the file system (stat; GetFileAttributesExW), so
// that a slow share is asked once per check and both always describe the same moment.
// Links are followed, as by fileExists and fileSize. The file's contents are never opened.
FileStatus fileStatus(const std::string& path);

// Appends the bytes to a regular file, creating it when missing. An entry lands whole
// or not at all, and two processes appending at once never mix inside one call's bytes.
// Anything but a regular file (a folder, a FIFO, a device) is refused without waiting.
bool appendToFile(const std::string& path, std::string_view bytes);

enum class ReadStatus {
    ok,
    missing, // no entry, or a folder: there is no file to read
    unreadable, // an entry that is there but cannot be read, or is not a regular file
};

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
};

// Reads a whole regular file without ever waiting on it.
ReadResult readFile(const std::string& path);

// Gives the file exactly these bytes, keeping its owner, group, permissions and links.
// Where the folder lets us, a new file is written beside it and renamed over it, so a
// crash leaves the old or the new content; otherwise the file itself is rewritten,
// restored to its old content if the rewrite fails. Either way the file is never left
// empty or cut short. A file that may not be written (read-only, say) is left as it is.
// At most one temporary file, the path with ".tmp" added, can be left behind by an
// interrupted replace, and the next replace takes it over.
bool replaceFile(const std::string& path, std::string_view bytes);

// True when the path names a directory; links are followed.
bool isDirectory(const std::string& path);

// Makes one directory, with the POSIX permission bits in `mode` (less the umask); on
// Windows it takes the access list it inherits. False when it could not be made, also
// when something of that name is there already.
bool makeDirectory(const std::string& path, int mode);

// Whether this user may write the file, or create it where there is none. Nothing is
// written; on Windows, where only trying tells, the file is created and dropped at once.
bool canWriteOrCreate(const std::string& path);

// How a command line becomes a program and its arguments where the system takes a list
// instead of one line: items are separated by blanks (space, tab), double quotes group
// blanks into an item and are themselves removed, nothing else is special.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

struct Started
{
    int error = 0; // the system's error code when it refused, else 0
    std::int64_t processId = 0;
};

// Starts the program the command line names and does not wait for it: normal priority,
// the program's own environment and current directory, inheritable handles inherited,
// no console flags. On Windows the line goes to CreateProcessW unchanged; elsewhere it
// is split as above and the program is looked for along PATH.
Started startProcess(const std::string& commandLine);

// How to learn that a started child has ended, so that it can be collected.
struct ChildWatch
{
    enum class Method {
        none, // the system keeps nothing of ended children (Windows)
        descriptor, // the descriptor becomes readable once the child has ended
        poll, // call collectChild now and then
    };
    Method method = Method::none;
    int descriptor = -1;
};

ChildWatch watchChild(std::int64_t processId);

// Collects the child if it has ended, without waiting; true once it is gone.
bool collectChild(std::int64_t processId);

// Closes what watchChild handed out.
void closeChildWatch(const ChildWatch& watch);

// Requests to end the program that reach it as signals (SIGTERM from a shutdown, SIGHUP
// when its terminal closes, SIGINT from Ctrl+C) become bytes to read on the returned
// descriptor, so that the event loop can close the program as its window's close does.
// SIGHUP and SIGINT stay ignored when whoever started the program ignored them (nohup, a
// shell's background job). -1 where the system sends no such signals (Windows: the end of
// a session arrives as a window message). The same descriptor on every call.
int watchTerminationRequests();

// Reads what the descriptor above holds, so that it stops being readable.
void acknowledgeTerminationRequests(int descriptor);

// Keeps the termination signals above away from the calling thread: they then reach the
// window's thread alone, and never cut a system call of a thread of the program's own.
// Every thread the program starts calls it first. Nothing to do on Windows.
void blockTerminationSignals();

// A write past the user's file-size limit fails like a write to a full disk instead of
// ending the program. Commands started afterwards still get the system's default.
void ignoreFileSizeLimitSignal();

// The user's date and time separators, one character each.
struct RegionalSeparators
{
    std::string date;
    std::string time;
};

// The separators from the user's own regional settings where the system keeps them as
// settings of their own (Windows). Elsewhere nothing: they follow from the locale that
// the environment names.
std::optional<RegionalSeparators> regionalSeparators();

// Where this system keeps the files of a program installed for a user, from the
// environment as it stands (each value empty when unset). A copy in a folder of its own
// keeps its files beside it; only an installed copy uses these.
struct UserFolders
{
    std::string home; // POSIX: HOME, the base of the XDG defaults; Windows: none
    std::string config; // settings: XDG_CONFIG_HOME; Windows: %APPDATA%
    std::string state; // files kept on this machine: XDG_STATE_HOME; Windows: %LOCALAPPDATA%
    std::string program; // the program's own folder in them: "growmeter"; Windows: "Growmeter"
    // Where this system's installer puts the program per user, known only at run time:
    // Windows: %LOCALAPPDATA%\Programs\Growmeter. Elsewhere empty: the build names it.
    std::string installFolder;
};

UserFolders userFolders();

} // namespace platform
