#include "app/logview/undohistory.h"
#include "tests/testutil.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Not `Run`: a test's own class has a Run().
using EditRun = UndoHistory::Run;

UndoHistory::Step typed(qint64 line, qsizetype column, const char* text)
{
    return { { line, column }, QString(), QString::fromUtf8(text), { line, column }, { line, column } };
}

UndoHistory::Step removed(qint64 line, qsizetype column, const char* text)
{
    return { { line, column }, QString::fromUtf8(text), QString(), { line, column }, { line, column } };
}

// Which steps merge into one: steps of one run that continue where the last one ended.
TEST(UndoHistory, MergesStepsOfOneRunOnly)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<UndoHistory::Step, EditRun>> steps;
        bool mayMerge;
        int undoSteps;
        // The newest step's text, and where it starts.
        const char* text;
        TextPosition at;
    };
    const Case cases[] = {
        { "typing on", { { typed(0, 0, "a"), EditRun::Typing }, { typed(0, 1, "b"), EditRun::Typing } }, true, 1, "ab",
            { 0, 0 } },
        { "typing elsewhere", { { typed(0, 0, "a"), EditRun::Typing }, { typed(0, 5, "b"), EditRun::Typing } }, true, 2,
            "b", { 0, 5 } },
        { "typing after the caret moved",
            { { typed(0, 0, "a"), EditRun::Typing }, { typed(0, 1, "b"), EditRun::Typing } }, false, 2, "b", { 0, 1 } },
        { "Backspace back", { { removed(0, 4, "d"), EditRun::Backspace }, { removed(0, 3, "c"), EditRun::Backspace } },
            true, 1, "cd", { 0, 3 } },
        { "Delete on", { { removed(0, 3, "d"), EditRun::Delete }, { removed(0, 3, "e"), EditRun::Delete } }, true, 1,
            "de", { 0, 3 } },
        { "Backspace after Delete",
            { { removed(0, 3, "d"), EditRun::Delete }, { removed(0, 2, "c"), EditRun::Backspace } }, true, 2, "c",
            { 0, 2 } },
        { "pastes never", { { typed(0, 0, "a"), EditRun::None }, { typed(0, 1, "b"), EditRun::None } }, true, 2, "b",
            { 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoHistory history;
        for (const auto& [step, run] : c.steps)
            history.record(step, run, false, false, c.mayMerge);
        int undone = 0;
        std::optional<UndoHistory::Step> first;
        while (const auto step = history.undo()) {
            if (!first)
                first = step;
            ++undone;
        }
        EXPECT_EQ(undone, c.undoSteps);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->inserted + first->removed, QString::fromUtf8(c.text));
        EXPECT_EQ(first->at, c.at);
    }
}

// A step to an empty text, then an entry: taking the step back puts the text before the
// entry, with the line break between them; redoing it removes them both again.
TEST(UndoHistory, AnEntryIntoAnEmptyTextGetsItsLineBreak)
{
    UndoHistory history;
    history.record(removed(0, 0, "all\nof it"), EditRun::None, false, true, false);
    history.record(typed(0, 0, "new"), EditRun::Typing, true, false, true);
    history.entryAppended();
    auto step = history.undo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->inserted, QStringLiteral("new\n"));
    step = history.undo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->removed, QStringLiteral("all\nof it\n"));
    // Later entries change nothing more.
    history.entryAppended();
    step = history.redo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->removed, QStringLiteral("all\nof it\n"));
    // The same with a text large enough to be kept compressed.
    UndoHistory large;
    const QString lines = QStringLiteral("a line of the log\n").repeated(1000) + QStringLiteral("last");
    large.record({ {}, lines, QString(), {}, {} }, EditRun::None, false, true, false);
    large.entryAppended();
    EXPECT_EQ(large.undo()->removed, lines + QLatin1Char('\n'));
    EXPECT_EQ(large.redo()->removed, lines + QLatin1Char('\n'));
}

TEST(UndoHistory, MemoryStaysWithinTheLimitOldestStepsFirst)
{
    UndoHistory history(200000);
    QRandomGenerator random(3);
    QStringList texts;
    for (int i = 0; i < 20; ++i) {
        QString text;
        for (int c = 0; c < 50000; ++c)
            text += QChar(u'a' + random.bounded(26));
        texts << text;
        history.record({ { 0, qsizetype(i) * 50000 }, QString(), text, {}, {} }, EditRun::None, i == 0, false, false);
        EXPECT_LE(history.memory(), 200000);
    }
    // Compressed: more than the limit's worth of UTF-16 text is still there.
    int kept = 0;
    while (const auto step = history.undo()) {
        EXPECT_EQ(step->inserted, texts[19 - kept]);
        ++kept;
    }
    EXPECT_GT(kept * 50000 * 2, 200000);
    EXPECT_LT(kept, 20);
    // A text that repeats compresses far below its size.
    UndoHistory log;
    log.record(removed(0, 0, ""), EditRun::None, false, false, false);
    const QString month
        = QStringLiteral("2026/12/16 09:51:05:004 size:3 delta:0 - Could be a problem here!!!\n").repeated(50000);
    log.record({ {}, month, QString(), {}, {} }, EditRun::None, false, true, false);
    EXPECT_LT(log.memory(), month.size() / 20);
    EXPECT_EQ(log.undo()->removed, month);
}

} // namespace
