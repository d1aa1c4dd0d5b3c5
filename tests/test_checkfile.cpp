#include "common/exception.h"
#include "monitor/checkfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One check with the file queries under the test's control; records what it did.
struct Probe
{
    std::optional<qint64> size; // nullopt: no file
    qint64 sizeAfterExists = -2; // != -2: the size query sees this instead (file vanished)
    bool executeTicked = false;
    bool commandFails = false;

    QStringList events;

    void check(qint64& lastSize)
    {
        FileState found;
        if (size)
            found = { true, sizeAfterExists != -2 ? sizeAfterExists : *size };
        CheckContext context;
        context.logMessage = [this](const QString& m) { events << QStringLiteral("log ") + m; };
        context.showVerdict = [this](Verdict v) { events << (v == Verdict::Good ? "good" : "bad"); };
        context.executeCommandTicked = [this] { return executeTicked; };
        context.runCommand = [this] {
            events << "run";
            if (commandFails)
                throw EProcess(QStringLiteral("Failed to execute x : 2"));
        };
        checkGrowth(found, lastSize, context);
    }
};

TEST(CheckFile, VerdictTable)
{
    struct Case
    {
        const char* name;
        qint64 lastSize;
        std::optional<qint64> size;
        qint64 sizeAfterExists;
        QStringList events;
        qint64 lastSizeAfter;
    };
    const qint64 big = 5LL * 1024 * 1024 * 1024 + 7;
    const Case cases[] = {
        { "first check against 0", 0, 5120, -2, { "log size:5120 delta:5120", "good" }, 5120 },
        { "empty file first", 0, 0, -2, { "log size:0 delta:0 - Could be a problem here!!!", "bad" }, 0 },
        { "grew", 4096, 5120, -2, { "log size:5120 delta:1024", "good" }, 5120 },
        { "equal", 4096, 4096, -2, { "log size:4096 delta:0 - Could be a problem here!!!", "bad" }, 4096 },
        { "smaller", 900, 300, -2, { "log size:300 delta:-600 - Could be a problem here!!!", "bad" }, 300 },
        { "missing", 4096, std::nullopt, -2, { "log File Not Found" }, 4096 },
        { "vanished between queries", 4096, 4096, -1, { "log size:-1 delta:-4097 - Could be a problem here!!!", "bad" },
            -1 },
        { "reappears empty after -1", -1, 0, -2, { "log size:0 delta:1", "good" }, 0 },
        { "above 4 GiB, grew", 4LL << 30, big, -2,
            { QStringLiteral("log size:%1 delta:%2").arg(big).arg(big - (4LL << 30)), "good" }, big },
        { "above 4 GiB, stalled", big, big, -2,
            { QStringLiteral("log size:%1 delta:0 - Could be a problem here!!!").arg(big), "bad" }, big },
    };
    for (const Case& c : cases) {
        Probe probe;
        probe.size = c.size;
        probe.sizeAfterExists = c.sizeAfterExists;
        qint64 lastSize = c.lastSize;
        probe.check(lastSize);
        EXPECT_EQ(probe.events, c.events) << c.name;
        EXPECT_EQ(lastSize, c.lastSizeAfter) << c.name;
    }
}

TEST(CheckFile, BadVerdictRunsTheCommandOnlyWhenTickedAndAfterTheVerdictIsShown)
{
    Probe ticked;
    ticked.size = 10;
    ticked.executeTicked = true;
    qint64 lastSize = 10;
    ticked.check(lastSize);
    EXPECT_EQ(ticked.events, QStringList({ "log size:10 delta:0 - Could be a problem here!!!", "bad", "run" }));

    Probe grew;
    grew.size = 11;
    grew.executeTicked = true;
    grew.check(lastSize);
    EXPECT_FALSE(grew.events.contains("run"));

    Probe unticked;
    unticked.size = 11;
    unticked.check(lastSize);
    EXPECT_FALSE(unticked.events.contains("run"));
}

TEST(CheckFile, FailedLaunchKeepsTheLastSize)
{
    Probe probe;
    probe.size = 300;
    probe.executeTicked = true;
    probe.commandFails = true;
    qint64 lastSize = 900;
    EXPECT_THROW(probe.check(lastSize), EProcess);
    EXPECT_EQ(probe.events, QStringList({ "log size:300 delta:-600 - Could be a problem here!!!", "bad", "run" }));
    EXPECT_EQ(lastSize, 900);
}

} // namespace
