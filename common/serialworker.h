#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

// One thread of its own that runs tasks one at a time, in the order they came, so that a
// file system that stops answering blocks this thread and never the window's. The thread
// is made at the first task and kept: nothing is made per task.
//
// A task that throws counts as one that failed: it ends neither the thread nor the program,
// and what it should have left for the caller stays unset. The thread never takes the
// termination signals (SIGTERM, SIGHUP, SIGINT): they go to the window's thread.
//
// The queue is bounded: a task posted to a full queue drops the oldest waiting one. The
// worker is never waited for longer than asked: destroying it while a task hangs leaves
// that task's thread to end by itself once the call returns (or with the process).
class SerialWorker
{
public:
    explicit SerialWorker(std::size_t capacity);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues the task; returns how many waiting tasks were dropped to make room (0 or 1).
    std::size_t post(std::function<void()> task);

    // True when no task waits and none runs.
    bool idle() const;

    // Waits until every task posted so far has run, at most the timeout; true when they have.
    bool waitForIdle(std::chrono::milliseconds timeout) const;

    // How many tasks have been dropped since the start.
    std::size_t dropped() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
