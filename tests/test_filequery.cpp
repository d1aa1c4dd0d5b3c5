#include "common/exception.h"
#include "monitor/checkcycle.h"
#include "monitor/filequery.h"
#include "monitor/logfilewriter.h"
#include "tests/testutil.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Queries whose file system answers only when the test opens the gate.
struct HungShare
{
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
    FileQuery::Probe probe()
    {
        return [gate = gate, asked = asked](const QString&) {
            ++*asked;
            gate->wait();
            return FileState { true, 42 };
        };
    }
};

TEST(FileQuery, AnswersOnTheEventLoopWithWhatTheFileSystemFound)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("watched")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
    file.close();
    FileQuery query;
    std::vector<std::pair<bool, qint64>> answers;
    QObject::connect(&query, &FileQuery::answered, [&](const FileState& s) { answers.emplace_back(s.exists, s.size); });
    ASSERT_TRUE(query.ask(file.fileName()));
    EXPECT_TRUE(answers.empty()) << "the answer comes through the event loop, never inside ask()";
    ASSERT_TRUE(waitUntil([&] { return !query.outstanding(); }));
    ASSERT_TRUE(query.ask(dir.filePath(QStringLiteral("missing"))));
    ASSERT_TRUE(waitUntil([&] { return !query.outstanding(); }));
    EXPECT_EQ(answers, (std::vector<std::pair<bool, qint64>> { { true, 5 }, { false, -1 } }));
}

TEST(FileQuery, AHungQueryIsNeverJoinedByASecondAndItsAbandonedAnswerIsDropped)
{
    HungShare share;
    FileQuery query(nullptr, share.probe());
    int answers = 0;
    QObject::connect(&query, &FileQuery::answered, [&] { ++answers; });
    ASSERT_TRUE(query.ask(QStringLiteral("/share/file")));
    ASSERT_TRUE(share.gate->hasWaiter());
    EXPECT_FALSE(query.ask(QStringLiteral("/share/file")));
    EXPECT_FALSE(query.ask(QStringLiteral("/share/other")));
    query.abandon();
    share.gate->open();
    ASSERT_TRUE(waitUntil([&] { return !query.outstanding(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(*share.asked, 1) << "no query was sent while one was out";
    // The share answers again: the next query is sent and answered as usual.
    ASSERT_TRUE(query.ask(QStringLiteral("/share/file")));
    ASSERT_TRUE(waitUntil([&] { return !query.outstanding(); }));
    EXPECT_EQ(answers, 1);
}

TEST(FileQuery, GoesAwayWhileItsQueryHangsAndTheLateAnswerGoesNowhere)
{
    HungShare share;
    auto returned = std::make_shared<std::atomic<bool>>(false);
    {
        FileQuery query(nullptr, [probe = share.probe(), returned](const QString& path) {
            const FileState state = probe(path);
            *returned = true;
            return state;
        });
        ASSERT_TRUE(query.ask(QStringLiteral("/share/file")));
        ASSERT_TRUE(share.gate->hasWaiter());
    }
    EXPECT_FALSE(*returned) << "the query object waited for its file system";
    share.gate->open();
    // The answer finds its receiver gone (a delivery would be a use after free).
    EXPECT_TRUE(waitUntil([&] { return returned->load(); }));
    QCoreApplication::processEvents();
}

// A share whose every query waits until the test answers it: no clock decides.
class SlowShare
{
public:
    FileQuery::Probe probe()
    {
        return [this](const QString&) {
            std::unique_lock lock(m_mutex);
            ++m_asked;
            m_changed.notify_all();
            // A deadline, so that a query the test forgets fails the test instead of hanging it.
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_reply.has_value(); });
            const FileState reply = m_reply.value_or(FileState());
            m_reply.reset();
            return reply;
        };
    }
    // Waits until n queries have reached the share.
    bool asked(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_asked >= n; });
    }
    int askedSoFar()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    void answer(FileState state)
    {
        std::lock_guard lock(m_mutex);
        m_reply = state;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_asked = 0;
    std::optional<FileState> m_reply;
};

// The checks of a run as the window wires them, each result applied as the window does,
// recording what each did.
struct Monitoring
{
    SlowShare share;
    QTimer timer;
    qint64 lastSize = 0;
    bool commandFails = false;
    QStringList events;
    CheckCycle cycle { &timer, nullptr, share.probe() };

    Monitoring()
    {
        QObject::connect(&cycle, &CheckCycle::found, [this](const FileState& found) {
            const CheckResult result = checkGrowth(found, lastSize);
            events << result.message;
            if (!result.verdict)
                return;
            events << (*result.verdict == Verdict::Good ? "GOOD" : "BAD");
            if (*result.verdict == Verdict::Bad) {
                events << "run";
                if (commandFails) {
                    events << "error";
                    return;
                }
            }
            lastSize = result.size;
        });
    }
    // The share answers the query that is out; the answer is taken in as the event loop does.
    bool answer(FileState state)
    {
        share.answer(state);
        return waitUntil([this] { return !cycle.pending(); });
    }
    QStringList take() { return std::exchange(events, {}); }
};

const QString bad = QStringLiteral(" - Could be a problem here!!!");

TEST(CheckCycle, AnAnswerAfterTheNextTickStillGivesItsVerdictAgainstTheSizeSeenLast)
{
    Monitoring run;
    run.lastSize = 500;
    run.cycle.check(QStringLiteral("/share/watched"));
    ASSERT_TRUE(run.share.asked(1));
    // Two ticks pass while the share is busy: each shows, neither asks again.
    run.cycle.check(QStringLiteral("/share/watched"));
    run.cycle.check(QStringLiteral("/share/watched"));
    EXPECT_EQ(run.take(), QStringList({ "File Not Found", "File Not Found" }));
    EXPECT_EQ(run.share.askedSoFar(), 1);
    // The late answer: the file stopped growing.
    ASSERT_TRUE(run.answer({ true, 500 }));
    EXPECT_EQ(run.take(), QStringList({ "size:500 delta:0" + bad, "BAD", "run" }));
    EXPECT_EQ(run.lastSize, 500);
    // The next tick asks again, and an answer in time is used the same way.
    run.cycle.check(QStringLiteral("/share/watched"));
    ASSERT_TRUE(run.share.asked(2));
    ASSERT_TRUE(run.answer({ true, 700 }));
    EXPECT_EQ(run.take(), QStringList({ "size:700 delta:200", "GOOD" }));
    EXPECT_EQ(run.lastSize, 700);
}

TEST(CheckCycle, ALateAnswerTableOfWhatEachEndLeaves)
{
    enum RunEnds { no, stopped, restarted }; // before the answer comes
    struct Case
    {
        const char* name;
        int ticksWhileOut;
        FileState answer;
        RunEnds runEnds;
        bool commandFails;
        QStringList afterAnswer;
        qint64 lastSize;
    };
    const Case cases[] = {
        { "grew", 1, { true, 300 }, no, false, { "size:300 delta:200", "GOOD" }, 300 },
        { "shrank", 4, { true, 40 }, no, false, { "size:40 delta:-60" + bad, "BAD", "run" }, 40 },
        { "vanished meanwhile", 1, {}, no, false, { "File Not Found" }, 100 },
        { "command fails", 2, { true, 100 }, no, true, { "size:100 delta:0" + bad, "BAD", "run", "error" }, 100 },
        { "monitoring stopped", 0, { true, 100 }, stopped, false, {}, 100 },
        { "belongs to a run that ended", 1, { true, 100 }, restarted, false, {}, 100 },
    };
    for (const Case& c : cases) {
        Monitoring run;
        run.cycle.start(1h);
        run.lastSize = 100;
        run.commandFails = c.commandFails;
        run.cycle.check(QStringLiteral("/share/watched"));
        ASSERT_TRUE(run.share.asked(1)) << c.name;
        if (c.runEnds != no)
            run.cycle.stop();
        EXPECT_EQ(run.timer.isActive(), c.runEnds == no) << c.name;
        if (c.runEnds == restarted) {
            run.cycle.start(2h);
            EXPECT_TRUE(run.timer.isActive()) << c.name;
            EXPECT_EQ(run.timer.intervalAsDuration(), 2h) << c.name;
        }
        for (int i = 0; i < c.ticksWhileOut; ++i)
            run.cycle.check(QStringLiteral("/share/watched"));
        EXPECT_EQ(run.take(), QStringList(c.ticksWhileOut, QStringLiteral("File Not Found"))) << c.name;
        ASSERT_TRUE(run.answer(c.answer)) << c.name;
        EXPECT_EQ(run.take(), c.afterAnswer) << c.name;
        EXPECT_EQ(run.lastSize, c.lastSize) << c.name;
        EXPECT_EQ(run.share.askedSoFar(), 1) << c.name << ": never two queries out";
    }
}

TEST(CheckCycle, AShareThatNeverAnswersShowsFileNotFoundAtEveryTickWithOneQueryOut)
{
    Monitoring run;
    run.lastSize = 100;
    run.cycle.check(QStringLiteral("/share/watched"));
    ASSERT_TRUE(run.share.asked(1));
    for (int i = 0; i < 50; ++i)
        run.cycle.check(QStringLiteral("/share/watched"));
    QCoreApplication::processEvents();
    EXPECT_EQ(run.take(), QStringList(50, QStringLiteral("File Not Found")));
    EXPECT_EQ(run.share.askedSoFar(), 1);
    EXPECT_EQ(run.lastSize, 100);
    ASSERT_TRUE(run.answer({ true, 100 }));
}

TEST(LogFileWriter, WritesEntriesInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("growmeter.log"));
    {
        LogFileWriter log;
        for (int i = 0; i < 100; ++i)
            log.append(path, QString(), QByteArray::number(i) + "\r\n");
        ASSERT_TRUE(log.flush(5s));
        EXPECT_EQ(log.dropped(), 0u);
    }
    QByteArray expected;
    for (int i = 0; i < 100; ++i)
        expected += QByteArray::number(i) + "\r\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

} // namespace
