// The platform layer on Linux (and, but for pidfd and access lists, any POSIX system).
#include "platform/platform.h"
#include "platform/replace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace platform {

namespace {

// Calls the system again while a signal cuts the call short: no file operation of the
// program fails on EINTR (a handler installed without SA_RESTART, a share mounted "intr").
template <typename Call>
auto retried(Call call)
{
    decltype(call()) rc;
    do
        rc = call();
    while (rc == -1 && errno == EINTR);
    return rc;
}

} // namespace

// A descriptor, closed with the object.
class SystemFile
{
public:
    explicit SystemFile(int fd = -1)
        : m_fd(fd)
    { }
    SystemFile(SystemFile&& other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    SystemFile& operator=(SystemFile&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~SystemFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool readAll(const SystemFile& fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, std::size_t(n));
    }
}

bool writeAt(const SystemFile& fd, std::string_view bytes, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool flush(const SystemFile& fd)
{
    return retried([&] { return ::fsync(fd.get()); }) == 0;
}

bool setSize(const SystemFile& fd, std::int64_t size)
{
    return retried([&] { return ::ftruncate(fd.get(), off_t(size)); }) == 0;
}

namespace {

// Nothing the program opens for its own files may wait: O_NONBLOCK makes the open of a
// FIFO return at once (fstat then shows it is no regular file and it is refused), and
// O_NOCTTY keeps a terminal from becoming ours.
SystemFile openFile(const std::string& path, int flags, mode_t mode = 0)
{
    return SystemFile(retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode); }));
}

bool regularFile(const SystemFile& fd, struct stat& st)
{
    return retried([&] { return ::fstat(fd.get(), &st); }) == 0 && S_ISREG(st.st_mode);
}

int statusOf(const std::string& path, struct stat& st)
{
    return retried([&] { return ::stat(path.c_str(), &st); });
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The one temporary file of a replace, "<target>.tmp", created anew and locked. A save at
// work holds the lock until its rename, so one that finds the file unlocked knows it was
// left by an interrupted save and removes it: over any number of interrupted saves at
// most one such file exists. Another copy of the program saving at the same moment is
// waited for, a second at most.
Outcome createTemporary(const std::string& name, SystemFile& out)
{
    for (int attempt = 0; attempt < temporaryFileAttempts; ++attempt) {
        bool fresh = true;
        SystemFile fd = openFile(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (!fd && errno == EEXIST) {
            fresh = false;
            fd = openFile(name, O_RDWR | O_NOFOLLOW);
            if (!fd && errno == ENOENT)
                continue;
        }
        struct stat mine;
        // A folder we may not write, or something else under that name.
        if (!fd || !regularFile(fd, mine))
            return Outcome::notPossible;
        if (retried([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
            if (errno != EWOULDBLOCK)
                return Outcome::notPossible;
            const timespec retryPause { 0, retryPauseMilliseconds * 1'000'000L };
            ::nanosleep(&retryPause, nullptr);
            continue;
        }
        // Between our open and our lock the name may have been given to another file.
        struct stat named;
        if (statusOf(name, named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)
            continue;
        if (!fresh) {
            // Nobody holds it: an interrupted save left it. Start afresh, so that a new
            // settings file gets the permissions of a newly created file.
            if (retried([&] { return ::unlink(name.c_str()); }) != 0)
                return Outcome::notPossible;
            continue;
        }
        out = std::move(fd);
        return Outcome::done;
    }
    return Outcome::failed;
}

// Replacing by rename keeps the old content whole until the new one is complete and on
// disk. It is used only where the new file can look exactly like the old one: `old` is
// its status, nullptr for a file that does not exist yet.
Outcome replaceByRename(const std::string& target, std::string_view bytes, const struct stat* old)
{
    const std::string name = target + ".tmp";
    SystemFile temp;
    if (const Outcome created = createTemporary(name, temp); created != Outcome::done)
        return created;
    // We hold the lock, so the name is still ours to remove.
    const auto abandon = [&name](Outcome outcome) {
        retried([&] { return ::unlink(name.c_str()); });
        return outcome;
    };
    if (old) {
        // The owner first: changing it clears set-id bits, which the mode then restores.
        // A user may give a file only to himself and to his own groups: where that does
        // not suffice, the file is rewritten in place instead.
        struct stat now;
        const auto status = [&] { return retried([&] { return ::fstat(temp.get(), &now); }); };
        if (status() != 0)
            return abandon(Outcome::failed);
        if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid)
            && retried([&] { return ::fchown(temp.get(), old->st_uid, old->st_gid); }) != 0)
            return abandon(Outcome::notPossible);
        if (retried([&] { return ::fchmod(temp.get(), old->st_mode & 07777); }) != 0 || status() != 0
            || now.st_uid != old->st_uid || now.st_gid != old->st_gid
            || (now.st_mode & 07777) != (old->st_mode & 07777))
            return abandon(Outcome::notPossible);
    }
    if (!writeAt(temp, bytes, 0) || !flush(temp)
        || retried([&] { return ::rename(name.c_str(), target.c_str()); }) != 0)
        return abandon(Outcome::failed);
    // The rename itself must outlive a crash too.
    if (const SystemFile folder = openFile(folderOf(target), O_RDONLY | O_DIRECTORY))
        flush(folder);
    return Outcome::done;
}

// The write end of the pipe that termination signals are turned into.
int terminationPipeIn = -1;

// All a signal handler may safely do: write a byte. errno belongs to the code it interrupted.
extern "C" void onTerminationSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(terminationPipeIn, &byte, 1);
    errno = saved;
}

// Whether SIGXFSZ was turned from its default to ignored by us, so children get it back.
bool fileSizeSignalIgnoredByUs = false;

// An access list would not come along to a new file.
bool hasAccessList(const SystemFile& fd)
{
    return retried([&] { return ::fgetxattr(fd.get(), "system.posix_acl_access", nullptr, 0); }) > 0;
}

} // namespace

// stat() follows links and reads only the file's inode, never its contents.
bool fileExists(const std::string& path) { return fileStatus(path).exists; }

std::int64_t fileSize(const std::string& path)
{
    struct stat st;
    return statusOf(path, st) == 0 ? std::int64_t(st.st_size) : -1;
}

FileStatus fileStatus(const std::string& path)
{
    struct stat st;
    if (statusOf(path, st) != 0 || S_ISDIR(st.st_mode))
        return {};
    return { true, std::int64_t(st.st_size) };
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return statusOf(path, st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectory(const std::string& path, int mode)
{
    return retried([&] { return ::mkdir(path.c_str(), mode_t(mode)); }) == 0;
}

bool canWriteOrCreate(const std::string& path)
{
    if (::access(path.c_str(), F_OK) == 0)
        return ::access(path.c_str(), W_OK) == 0;
    return ::access(folderOf(path).c_str(), W_OK | X_OK) == 0;
}

bool appendToFile(const std::string& path, std::string_view bytes)
{
    // O_APPEND: the system puts each write at the end of the file as one piece, so two
    // processes sharing the file never interleave inside an entry.
    const SystemFile fd = openFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    struct stat st;
    if (!fd || !regularFile(fd, st))
        return false;
    const ssize_t written = retried([&] { return ::write(fd.get(), bytes.data(), bytes.size()); });
    if (written == ssize_t(bytes.size()))
        return true;
    // A full disk let only part of the entry in. Writing the rest later would put it
    // after another writer's entry, so the part is taken back instead. With O_APPEND the
    // offset now ends exactly our bytes; they are cut only while nothing follows them, so
    // no other writer's entry is ever touched.
    if (written > 0) {
        const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
        if (end >= written && retried([&] { return ::fstat(fd.get(), &st); }) == 0 && st.st_size == end)
            setSize(fd, end - written);
    }
    return false;
}

ReadResult readFile(const std::string& path)
{
    const SystemFile fd = openFile(path, O_RDONLY);
    struct stat st;
    if (!fd) {
        // An entry we cannot even see counts as missing.
        if (errno == ENOENT || errno == ENOTDIR || statusOf(path, st) != 0)
            return { ReadStatus::missing, {} };
        return { ReadStatus::unreadable, {} };
    }
    if (retried([&] { return ::fstat(fd.get(), &st); }) != 0)
        return { ReadStatus::unreadable, {} };
    if (S_ISDIR(st.st_mode))
        return { ReadStatus::missing, {} };
    ReadResult result { ReadStatus::ok, {} };
    if (!S_ISREG(st.st_mode) || !readAll(fd, result.bytes))
        return { ReadStatus::unreadable, {} };
    return result;
}

namespace {

// The canonical path, or empty when some part of it does not exist.
std::string realPath(const std::string& path)
{
    std::string real;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    return real;
}

// Where a symbolic link that names no existing file points: the file it would name, in a
// folder that exists. Empty when the chain leads into a folder that is not there (a drive
// not mounted), loops, or cannot be read.
std::string danglingLinkTarget(const std::string& link)
{
    std::string current = link;
    for (int hops = 0; hops < 40; ++hops) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size())
            return {};
        target.resize(std::size_t(length));
        if (target.front() != '/')
            target = folderOf(current) + '/' + target;
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode))
                return {}; // there after all, yet realpath failed: leave it alone
            current = target;
            continue;
        }
        if (errno != ENOENT)
            return {};
        const std::string folder = realPath(folderOf(target));
        const std::size_t slash = target.rfind('/');
        if (folder.empty() || slash == std::string::npos || slash + 1 == target.size())
            return {};
        return (folder == "/" ? std::string() : folder) + '/' + target.substr(slash + 1);
    }
    return {};
}

} // namespace

bool replaceFile(const std::string& path, std::string_view bytes)
{
    // A link keeps naming the file it named: the file is replaced, not the link; one that
    // names a file not made yet gets it made where it points.
    std::string target = realPath(path);
    if (target.empty()) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            target = danglingLinkTarget(path);
            if (target.empty())
                return false;
        } else {
            target = path;
        }
    }
    const SystemFile fd = openFile(target, O_RDWR);
    if (!fd) {
        // An existing file that may not be written is left as it is.
        return errno == ENOENT && replaceByRename(target, bytes, nullptr) == Outcome::done;
    }
    struct stat old;
    if (!regularFile(fd, old))
        return false;
    // Root may write anything: a file without any write permission is left alone all the same.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // A rename would part a file from its other links.
    if (old.st_nlink == 1 && !hasAccessList(fd)) {
        const Outcome outcome = replaceByRename(target, bytes, &old);
        if (outcome != Outcome::notPossible)
            return outcome == Outcome::done;
    }
    return rewriteInPlace(fd, bytes);
}

Started startProcess(const std::string& commandLine)
{
    std::vector<std::string> items = splitCommandLine(commandLine);
    // A line of blanks only names no program: the system is handed an empty name, so
    // the refusal and its code come from the system itself.
    if (items.empty())
        items.emplace_back();
    std::vector<char*> argv;
    argv.reserve(items.size() + 1);
    for (std::string& item : items)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    // An ignored signal stays ignored across exec: the command gets the default back.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    if (fileSizeSignalIgnoredByUs) {
        sigset_t defaults;
        ::sigemptyset(&defaults);
        ::sigaddset(&defaults, SIGXFSZ);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t child = 0;
    const int rc = ::posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return { rc, 0 };
    return { 0, child };
}

ChildWatch watchChild(std::int64_t processId)
{
    // A pidfd becomes readable when its process ends: no polling and no signal handler,
    // so other child handling in the process keeps working. Older kernels lack it.
    const long fd = ::syscall(SYS_pidfd_open, pid_t(processId), 0);
    if (fd < 0)
        return { ChildWatch::Method::poll, -1 };
    return { ChildWatch::Method::descriptor, int(fd) };
}

bool collectChild(std::int64_t processId) { return ::waitpid(pid_t(processId), nullptr, WNOHANG) != 0; }

void closeChildWatch(const ChildWatch& watch)
{
    if (watch.method == ChildWatch::Method::descriptor && watch.descriptor >= 0)
        ::close(watch.descriptor);
}

int watchTerminationRequests()
{
    static const int descriptor = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        terminationPipeIn = ends[1];
        struct sigaction action
        { };
        action.sa_handler = onTerminationSignal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
            struct sigaction previous
            { };
            if (signal != SIGTERM && ::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;
            ::sigaction(signal, &action, nullptr);
        }
        return ends[0];
    }();
    return descriptor;
}

void acknowledgeTerminationRequests(int descriptor)
{
    unsigned char bytes[64];
    while (::read(descriptor, bytes, sizeof bytes) > 0) { }
}

void blockTerminationSignals()
{
    sigset_t signals;
    ::sigemptyset(&signals);
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        ::sigaddset(&signals, signal);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void ignoreFileSizeLimitSignal()
{
    struct sigaction previous
    { };
    if (::sigaction(SIGXFSZ, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore
    { };
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGXFSZ, &ignore, nullptr) == 0)
        fileSizeSignalIgnoredByUs = true;
}

std::optional<RegionalSeparators> regionalSeparators() { return std::nullopt; }

UserFolders userFolders()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return { variable("HOME"), variable("XDG_CONFIG_HOME"), variable("XDG_STATE_HOME"), "growmeter", {} };
}

} // namespace platform
