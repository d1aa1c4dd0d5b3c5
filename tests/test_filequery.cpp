#include "monitor/filequery.h"
#include "monitor/logfilewriter.h"
#include "tests/testutil.h"

#include <QTemporaryDir>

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
