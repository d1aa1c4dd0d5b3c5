#include "common/serialworker.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace {

using namespace std::chrono_literals;

TEST(SerialWorker, RunsTasksOneAtATimeInTheirOrder)
{
    SerialWorker worker(100);
    std::vector<int> ran;
    for (int i = 0; i < 50; ++i)
        worker.post([&ran, i] { ran.push_back(i); });
    ASSERT_TRUE(worker.waitForIdle(5s));
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(worker.idle());
    EXPECT_EQ(worker.dropped(), 0u);
}

// A task that throws has failed: the program goes on, and so do the tasks after it.
TEST(SerialWorker, ATaskThatThrowsFailsAloneAndTheWorkerGoesOn)
{
    SerialWorker worker(10);
    std::vector<int> ran;
    worker.post([] { throw std::runtime_error("a share gone mad"); });
    worker.post([] { throw 42; });
    worker.post([&ran] { ran.push_back(3); });
    ASSERT_TRUE(worker.waitForIdle(5s));
    worker.post([&ran] { ran.push_back(4); });
    ASSERT_TRUE(worker.waitForIdle(5s));
    EXPECT_EQ(ran, (std::vector<int> { 3, 4 }));
}

#ifndef _WIN32
// A shutdown's signal must reach the window's thread, never cut a worker's system call.
TEST(SerialWorker, ItsThreadNeverTakesTheTerminationSignals)
{
    SerialWorker worker(1);
    sigset_t mask;
    sigemptyset(&mask);
    worker.post([&mask] { pthread_sigmask(SIG_BLOCK, nullptr, &mask); });
    ASSERT_TRUE(worker.waitForIdle(5s));
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
}
#endif

TEST(SerialWorker, AFullQueueDropsItsOldestWaitingTask)
{
    Gate gate;
    SerialWorker worker(3);
    std::vector<int> ran;
    worker.post([&] { gate.wait(); });
    ASSERT_TRUE(gate.hasWaiter());
    std::vector<std::size_t> droppedAtPost;
    for (int i = 1; i <= 5; ++i)
        droppedAtPost.push_back(worker.post([&ran, i] { ran.push_back(i); }));
    EXPECT_FALSE(worker.waitForIdle(50ms)) << "the blocked task is still running";
    EXPECT_FALSE(worker.idle());
    gate.open();
    ASSERT_TRUE(worker.waitForIdle(5s));
    EXPECT_EQ(ran, (std::vector<int> { 3, 4, 5 }));
    EXPECT_EQ(droppedAtPost, (std::vector<std::size_t> { 0, 0, 0, 1, 1 }));
    EXPECT_EQ(worker.dropped(), 2u);
}

TEST(SerialWorker, GoesAwayWithoutWaitingForAHungTaskWhichEndsLater)
{
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto neverRun = std::make_shared<std::atomic<bool>>(false);
    {
        SerialWorker worker(4);
        worker.post([gate, finished] {
            gate->wait();
            *finished = true;
        });
        ASSERT_TRUE(gate->hasWaiter());
        worker.post([neverRun] { *neverRun = true; });
    } // the destructor returns although the task has not
    EXPECT_FALSE(*finished);
    gate->open();
    EXPECT_TRUE(waitUntil([&] { return finished->load(); }));
    EXPECT_FALSE(*neverRun) << "a task waiting behind the hung one is dropped";
}

} // namespace
