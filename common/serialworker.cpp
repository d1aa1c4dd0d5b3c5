#include "serialworker.h"

#include "platform/platform.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct SerialWorker::Shared
{
    explicit Shared(std::size_t capacity)
        : capacity(capacity)
    { }

    const std::size_t capacity;
    mutable std::mutex mutex;
    std::condition_variable wake; // a task came, or the end
    mutable std::condition_variable done; // the queue ran empty
    std::deque<std::function<void()>> tasks;
    bool running = false;
    bool stopping = false;
    std::size_t dropped = 0;
    std::thread thread;

    // The thread's loop. It holds the shared state itself, so that a thread left hanging
    // in a call outlives its SerialWorker safely.
    static void run(std::shared_ptr<Shared> self)
    {
        // A shutdown's signal belongs to the window's thread, which closes the program.
        platform::blockTerminationSignals();
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->tasks.empty(); });
            if (self->stopping)
                return;
            std::function<void()> task = std::move(self->tasks.front());
            self->tasks.pop_front();
            self->running = true;
            lock.unlock();
            // A task that throws has failed, as one that returns failure has: it must
            // neither end the program (std::terminate) nor stop the tasks after it.
            try {
                task();
            } catch (...) { }
            task = nullptr;
            lock.lock();
            self->running = false;
            if (self->tasks.empty())
                self->done.notify_all();
        }
    }
};

SerialWorker::SerialWorker(std::size_t capacity)
    : m_shared(std::make_shared<Shared>(capacity == 0 ? 1 : capacity))
{ }

SerialWorker::~SerialWorker()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->tasks.clear();
    const bool hanging = m_shared->running;
    std::thread thread = std::move(m_shared->thread);
    lock.unlock();
    m_shared->wake.notify_all();
    if (!thread.joinable())
        return;
    // An idle thread ends at once; one inside a task that does not return is let go.
    if (hanging)
        thread.detach();
    else
        thread.join();
}

std::size_t SerialWorker::post(std::function<void()> task)
{
    std::size_t dropped = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->tasks.size() >= m_shared->capacity) {
            m_shared->tasks.pop_front();
            ++m_shared->dropped;
            dropped = 1;
        }
        m_shared->tasks.push_back(std::move(task));
        if (!m_shared->thread.joinable())
            m_shared->thread = std::thread(&Shared::run, m_shared);
    }
    m_shared->wake.notify_one();
    return dropped;
}

bool SerialWorker::idle() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->tasks.empty() && !m_shared->running;
}

bool SerialWorker::waitForIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->done.wait_for(lock, timeout, [&] { return m_shared->tasks.empty() && !m_shared->running; });
}

std::size_t SerialWorker::dropped() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->dropped;
}
