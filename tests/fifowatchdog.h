#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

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
