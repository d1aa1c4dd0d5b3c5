#include "testsupport_posix.h"
#include "platform/tests/testsupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

bool makeSparseFile(const std::string& path, std::int64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return ok;
}

int runInChild(const std::function<int()>& body, const ChildOptions& options)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        if (options.unprivileged && ::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                || ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(111);
        if (options.fileSizeLimit >= 0) {
            // Past the limit a write fails with EFBIG instead of killing the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit) };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(112);
        }
        ::_exit(body());
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.deadlineMilliseconds);
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

int runUnprivileged(const std::function<int()>& body) { return runInChild(body, { .unprivileged = true }); }

std::string helperPath()
{
    return utf8(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "platform_test_helper");
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

Process::Process(const std::vector<std::string>& arguments)
{
    std::string program = helperPath();
    std::vector<std::string> items = arguments;
    std::vector<char*> argv { program.data() };
    for (std::string& item : items)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        m_handle = pid;
}

Process::~Process()
{
    if (m_handle > 0) {
        ::kill(pid_t(m_handle), SIGKILL);
        ::waitpid(pid_t(m_handle), nullptr, 0);
    }
}

bool Process::started() const { return m_handle > 0; }

int Process::wait(int milliseconds)
{
    int status = 0;
    const bool ended
        = waitUntil([&] { return ::waitpid(pid_t(m_handle), &status, WNOHANG) == pid_t(m_handle); }, milliseconds);
    if (!ended)
        return -1;
    m_handle = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Process::kill()
{
    if (m_handle > 0) {
        ::kill(pid_t(m_handle), SIGKILL);
        ::waitpid(pid_t(m_handle), nullptr, 0);
        m_handle = -1;
    }
}

Writer::Writer(const std::string& path)
    : m_handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
{ }

Writer::~Writer()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

bool Writer::isOpen() const { return m_handle >= 0; }

bool Writer::append(std::string_view bytes)
{
    return ::write(int(m_handle), bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

} // namespace testsupport
