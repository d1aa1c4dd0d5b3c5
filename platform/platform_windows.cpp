// The platform layer on Windows: the wide-character calls, with UTF-8 outside.
#include "platform/platform.h"
#include "platform/replace.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace platform {

// A handle, closed with the object.
class SystemFile
{
public:
    explicit SystemFile(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle)
    { }
    SystemFile(SystemFile&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE))
    { }
    SystemFile& operator=(SystemFile&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~SystemFile() { close(); }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    void close()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE m_handle;
};

bool readAll(const SystemFile& handle, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(handle.get(), buffer, sizeof buffer, &read, nullptr))
            return false;
        if (read == 0)
            return true;
        bytes.append(buffer, read);
    }
}

bool writeAt(const SystemFile& handle, std::string_view bytes, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at {};
        at.Offset = DWORD(std::uint64_t(offset + std::int64_t(done)));
        at.OffsetHigh = DWORD(std::uint64_t(offset + std::int64_t(done)) >> 32);
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(handle.get(), bytes.data() + done, chunk, &written, &at) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool flush(const SystemFile& handle) { return FlushFileBuffers(handle.get()); }

bool setSize(const SystemFile& handle, std::int64_t size)
{
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(handle.get(), FileEndOfFileInfo, &end, sizeof end);
}

namespace {

std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SystemFile openFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0)
{
    return SystemFile(
        CreateFileW(path.c_str(), access, share, nullptr, disposition, flags ? flags : FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Only files on a disk: a device or a pipe could make a read or a write wait.
bool diskFile(const SystemFile& handle) { return handle && GetFileType(handle.get()) == FILE_TYPE_DISK; }

// The size and attributes come from the file's own record, not from its directory entry.
// NTFS brings the size in a directory entry up to date lazily while a writer keeps the
// file open, so a listing (FindFirstFileW) can show a file that is growing as standing
// still: a false alarm. GetFileInformationByHandle gives the current values. The handle
// is opened for attributes only, with every kind of sharing: it reads no data, takes no
// lock, and no writer's sharing mode keeps it out or is kept out by it. It follows links,
// as the existence test must too.
bool queryFile(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    if (path.empty())
        return false;
    const SystemFile handle
        = openFile(wide(path), FILE_READ_ATTRIBUTES, shareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    return handle && GetFileInformationByHandle(handle.get(), &info);
}

std::int64_t sizeOf(const SystemFile& handle)
{
    LARGE_INTEGER size {};
    return GetFileSizeEx(handle.get(), &size) ? size.QuadPart : -1;
}

// The one temporary file of a replace, "<target>.tmp", opened without any sharing while
// it is written. One that is there already was left by an interrupted save if nobody
// holds it: then deleting it succeeds. A save at work holds it, the delete fails, and we
// wait for that save, a second at most. So any number of interrupted saves leave at most
// one such file.
Outcome createTemporary(const std::wstring& name, SystemFile& out)
{
    for (int attempt = 0;; ++attempt) {
        out = openFile(name, GENERIC_WRITE | DELETE, 0, CREATE_NEW);
        if (out)
            return Outcome::done;
        if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return Outcome::notPossible; // a folder we may not write, say
        if (DeleteFileW(name.c_str()))
            continue;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            return Outcome::notPossible;
        if (attempt >= temporaryFileAttempts)
            return error == ERROR_SHARING_VIOLATION ? Outcome::failed : Outcome::notPossible;
        Sleep(retryPauseMilliseconds);
    }
}

// The new content is complete and flushed before it takes the file's name, in one rename
// with write-through. Not ReplaceFileW: it is not atomic everywhere (Wine makes it two
// renames through a backup file of its own, and a kill between them leaves no file at
// all). The new file gets the old one's attributes here; its access list is the one the
// folder passes on, as the old file's was unless someone set it by hand.
// attributes: the old file's (never 0), or 0 for a file that is new.
Outcome replaceByRename(const std::wstring& target, std::string_view bytes, DWORD attributes)
{
    const std::wstring name = target + L".tmp";
    SystemFile temp;
    if (const Outcome created = createTemporary(name, temp); created != Outcome::done)
        return created;
    const bool written = writeAt(temp, bytes, 0) && flush(temp);
    temp.close();
    if (!written) {
        DeleteFileW(name.c_str());
        return Outcome::failed;
    }
    if (attributes != 0 && !SetFileAttributesW(name.c_str(), attributes)) {
        DeleteFileW(name.c_str());
        return Outcome::notPossible;
    }
    if (MoveFileExW(name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Outcome::done;
    // Both files kept their names; the file itself may still be rewritten.
    DeleteFileW(name.c_str());
    return attributes != 0 ? Outcome::notPossible : Outcome::failed;
}

// The first character of one of the user's regional settings.
std::string regionalCharacter(LCTYPE type, const char* fallback)
{
    wchar_t text[8] {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 8) < 2)
        return fallback;
    return narrow(std::wstring_view(text, IS_HIGH_SURROGATE(text[0]) ? 2 : 1));
}

} // namespace

bool fileExists(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    return queryFile(path, info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t fileSize(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!queryFile(path, info))
        return -1;
    return std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

// GetFileAttributesExW asks for the file's own record (as opening it would), not for its
// entry in a directory listing, in one call. A link is not followed by it: a link is
// looked at through a handle, which follows it, as fileExists and fileSize do.
FileStatus fileStatus(const std::string& path)
{
    if (path.empty())
        return {};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data))
        return {};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!queryFile(path, info))
            return {};
        data.dwFileAttributes = info.dwFileAttributes;
        data.nFileSizeHigh = info.nFileSizeHigh;
        data.nFileSizeLow = info.nFileSizeLow;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {};
    return { true, std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow) };
}

bool isDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool makeDirectory(const std::string& path, int)
{
    return !path.empty() && CreateDirectoryW(wide(path).c_str(), nullptr);
}

bool canWriteOrCreate(const std::string& path)
{
    if (path.empty())
        return false;
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return false;
        // Opening for writing asks the file's access list; nothing is written.
        return diskFile(openFile(name, FILE_WRITE_DATA, shareAll, OPEN_EXISTING));
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    // Whether the folder's access list lets us add a file: only trying tells.
    return bool(openFile(name, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE));
}

bool appendToFile(const std::string& path, std::string_view bytes)
{
    // Others may read, write, move or delete the file meanwhile.
    const SystemFile handle = openFile(wide(path), GENERIC_WRITE, shareAll, OPEN_ALWAYS);
    if (!diskFile(handle))
        return false;
    // Writing at the offset "end of file" is the system's append: each write lands at
    // the end as one piece. Copies of this program also take a lock on a byte far past
    // any data, so that their entries follow one another even where the append is less
    // faithful (Wine's is not atomic). It is waited for a little only; past that the
    // entry goes in unlocked rather than not at all.
    constexpr int lockAttempts = 100; // a millisecond apart
    OVERLAPPED lock {};
    lock.OffsetHigh = 0x40000000;
    bool locked = false;
    for (int attempt = 0; attempt < lockAttempts && !locked; ++attempt) {
        locked = LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lock);
        if (!locked)
            Sleep(1);
    }
    const std::int64_t before = sizeOf(handle);
    OVERLAPPED end {};
    end.Offset = end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    const bool whole
        = WriteFile(handle.get(), bytes.data(), DWORD(bytes.size()), &written, &end) && written == bytes.size();
    // A full disk let only part of the entry in: take it back, so that the next entry
    // does not glue onto it. The file is cut only if it ends with our bytes and nothing
    // else came in, so no other writer's entry is ever touched.
    if (!whole && written > 0 && before >= 0 && sizeOf(handle) == before + std::int64_t(written))
        setSize(handle, before);
    if (locked)
        UnlockFileEx(handle.get(), 0, 1, 0, &lock);
    return whole;
}

ReadResult readFile(const std::string& path)
{
    const std::wstring name = wide(path);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return { ReadStatus::missing, {} };
    // Others may read along, but not write while we read.
    const SystemFile handle = openFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!handle) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return { ReadStatus::missing, {} };
        return { ReadStatus::unreadable, {} };
    }
    ReadResult result { ReadStatus::ok, {} };
    if (!diskFile(handle) || !readAll(handle, result.bytes))
        return { ReadStatus::unreadable, {} };
    return result;
}

bool replaceFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    const std::wstring target = wide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND && replaceByRename(target, bytes, 0) == Outcome::done;
    // A read-only file stays as it is, whatever the user's rights would allow.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return false;
    SystemFile handle = openFile(target, GENERIC_READ | GENERIC_WRITE, shareAll, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION info;
    if (!diskFile(handle) || !GetFileInformationByHandle(handle.get(), &info))
        return false;
    // A replace would part a file from its other links.
    if (info.nNumberOfLinks == 1) {
        handle.close();
        const Outcome outcome = replaceByRename(target, bytes, attributes);
        if (outcome != Outcome::notPossible)
            return outcome == Outcome::done;
        handle = openFile(target, GENERIC_READ | GENERIC_WRITE, shareAll, OPEN_EXISTING);
        if (!diskFile(handle))
            return false;
    }
    return rewriteInPlace(handle, bytes);
}

Started startProcess(const std::string& commandLine)
{
    // The line goes to the system unchanged; CreateProcessW may write into it, so it
    // gets a copy of its own.
    std::wstring line = wide(commandLine);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process))
        return { int(GetLastError()), 0 };
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return { 0, std::int64_t(process.dwProcessId) };
}

// Windows keeps nothing of an ended child once its handles are closed.
ChildWatch watchChild(std::int64_t) { return {}; }

bool collectChild(std::int64_t) { return true; }

void closeChildWatch(const ChildWatch&) { }

// The end of a session reaches a Windows program as a window message, not a signal.
int watchTerminationRequests() { return -1; }

void acknowledgeTerminationRequests(int) { }

// Windows has no file-size limit signal: a write past a quota simply fails.
void ignoreFileSizeLimitSignal() { }

void blockTerminationSignals() { }

// LOCALE_SDATE and LOCALE_STIME are the separators the user's regional settings keep;
// Windows marks them as superseded by the whole formats, but still maintains them.
std::optional<RegionalSeparators> regionalSeparators()
{
    return RegionalSeparators { regionalCharacter(LOCALE_SDATE, "/"), regionalCharacter(LOCALE_STIME, ":") };
}

UserFolders userFolders()
{
    // Read as UTF-16: a user name outside the ANSI code page stays whole.
    const auto variable = [](const wchar_t* name) {
        std::wstring value(MAX_PATH, L'\0');
        DWORD length = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        if (length > value.size()) {
            value.resize(length);
            length = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        }
        value.resize(length < value.size() ? length : 0);
        return narrow(value);
    };
    UserFolders folders { {}, variable(L"APPDATA"), variable(L"LOCALAPPDATA"), "Growmeter", {} };
    if (!folders.state.empty())
        folders.installFolder = folders.state + "\\Programs\\Growmeter";
    return folders;
}

} // namespace platform
