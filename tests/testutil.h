#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <unistd.h>

// Readable failures for QString comparisons.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Processes events until the condition holds or the deadline passes; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Sets an environment variable for as long as it lives; then it is set back, or unset
// if it was not set before.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

// A door that a blocked call waits behind, like a file system that stops answering. It
// opens by itself after a deadline, so that a call that should not have waited makes the
// test fail instead of hanging it.
class Gate
{
public:
    explicit Gate(int milliseconds = 10000)
        : m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds))
    { }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_until(lock, m_deadline, [this] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Whether a caller is waiting behind the gate now; waits up to five seconds for one.
    bool hasWaiter()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_waiting > 0; });
    }

private:
    const std::chrono::steady_clock::time_point m_deadline;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// Watches a FIFO named like one of the program's files. Should the program wait on it,
// both ends are opened after the deadline, so that the test fails instead of hanging.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QString& path, int milliseconds = 5000)
        : m_path(QFile::encodeName(path))
        , m_thread([this, milliseconds] { watch(milliseconds); })
    { }
    ~FifoWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Whether the program had to be let go.
    bool fired() const { return m_fired; }

private:
    void watch(int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_done; }))
            return;
        m_fired = true;
        // A reader first: then a writer's open succeeds too, and whichever end the
        // program waits for is there. Closing our writer gives its reads an end.
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        m_wake.wait(lock, [this] { return m_done; });
        if (reader >= 0)
            ::close(reader);
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired = false;
    std::thread m_thread;
};
