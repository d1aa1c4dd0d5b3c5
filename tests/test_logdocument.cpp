#include "app/logview/logdocument.h"
#include "app/logview/motion.h"
#include "tests/testutil.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Readable failures for positions.
inline void PrintTo(const TextPosition& p, std::ostream* out) { *out << '(' << p.line << ", " << p.column << ')'; }

namespace {

// Not `Run`: a test's own class has a Run().
using EditRun = LogDocument::Run;
using Cause = LogDocument::Change::Cause;

const char* const threeLines = "alpha beta\ngamma\ndelta epsilon";

void fill(LogDocument& document, const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        document.appendEntry(line);
}

// What the keys of the view ask of the document.
void type(LogDocument& document, const QString& text)
{
    for (const QChar c : text)
        document.replaceSelection(QString(c), EditRun::Typing);
}

void backspace(LogDocument& document)
{
    const TextPosition caret = document.caret();
    document.removeSelectionOr(motion::previousCharacter(document.store(), caret, true), caret, EditRun::Backspace);
}

void deleteKey(LogDocument& document)
{
    const TextPosition caret = document.caret();
    document.removeSelectionOr(caret, motion::nextCharacter(document.store(), caret), EditRun::Delete);
}

// Every change is told once, after it is whole: what was replaced where, and where the
// caret and the anchor were; the document already shows the new text and caret.
TEST(LogDocument, EveryChangeIsToldOnceWithWhatChanged)
{
    struct Case
    {
        const char* name;
        std::function<void(LogDocument&)> act;
        Cause cause;
        TextPosition at;
        const char* removed;
        const char* inserted;
        const char* text;
        TextPosition anchor;
        TextPosition caret;
    };
    const Case cases[] = {
        { "typing", [](LogDocument& d) { d.replaceSelection(QStringLiteral("X"), EditRun::Typing); }, Cause::Edit,
            { 1, 2 }, "", "X", "alpha beta\ngaXmma\ndelta epsilon", { 1, 3 }, { 1, 3 } },
        { "a replacement in either order",
            [](LogDocument& d) {
                d.replace({ 2, 5 }, { 0, 5 }, QStringLiteral("\r\n"));
            },
            Cause::Edit, { 0, 5 }, " beta\ngamma\ndelta", "\n", "alpha\n epsilon", { 1, 0 }, { 1, 0 } },
        { "Backspace", [](LogDocument& d) { backspace(d); }, Cause::Edit, { 1, 1 }, "a", "",
            "alpha beta\ngmma\ndelta epsilon", { 1, 1 }, { 1, 1 } },
        { "a drop selects what came",
            [](LogDocument& d) {
                d.dropText({ 0, 0 }, QStringLiteral("A\nB"));
            },
            Cause::Edit, { 0, 0 }, "", "A\nB", "A\nBalpha beta\ngamma\ndelta epsilon", { 0, 0 }, { 1, 1 } },
        { "the selection moved forward",
            [](LogDocument& d) {
                d.select({ 0, 0 }, { 0, 6 });
                d.moveSelection({ 1, 5 });
            },
            Cause::Edit, { 0, 0 }, "alpha beta\ngamma", "beta\ngammaalpha ", "beta\ngammaalpha \ndelta epsilon",
            { 1, 5 }, { 1, 11 } },
        { "the selection moved back",
            [](LogDocument& d) {
                d.select({ 2, 6 }, { 2, 13 });
                d.moveSelection({ 1, 0 });
            },
            Cause::Edit, { 1, 0 }, "gamma\ndelta epsilon", "epsilongamma\ndelta ", "alpha beta\nepsilongamma\ndelta ",
            { 1, 0 }, { 1, 7 } },
        { "an entry", [](LogDocument& d) { d.appendEntry(QStringLiteral("entry")); }, Cause::Entry, { 2, 13 }, "",
            "\nentry", "alpha beta\ngamma\ndelta epsilon\nentry", { 3, 5 }, { 3, 5 } },
        { "the caret alone",
            [](LogDocument& d) {
                d.setCaret({ 2, 99 }, true);
            },
            Cause::Selection, {}, "", "", threeLines, { 1, 2 }, { 2, 13 } },
        { "Select All", [](LogDocument& d) { d.selectAll(); }, Cause::Selection, {}, "", "", threeLines, { 0, 0 },
            { 2, 13 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogDocument document;
        fill(document, QString::fromUtf8(threeLines));
        document.setCaret({ 1, 2 });
        std::vector<LogDocument::Change> told;
        QString textWhenTold;
        TextPosition caretWhenTold;
        QObject::connect(&document, &LogDocument::changed, [&](const LogDocument::Change& change) {
            told.push_back(change);
            textWhenTold = document.text();
            caretWhenTold = document.caret();
        });
        // The selection moves come after a selection of their own.
        c.act(document);
        ASSERT_FALSE(told.empty());
        const LogDocument::Change& change = told.back();
        EXPECT_LE(told.size(), 2u);
        EXPECT_EQ(change.cause, c.cause);
        EXPECT_EQ(change.textChanged(), c.cause != Cause::Selection);
        if (change.textChanged()) {
            EXPECT_EQ(change.at, c.at);
            EXPECT_EQ(change.removed, QString::fromUtf8(c.removed));
            EXPECT_EQ(change.inserted, QString::fromUtf8(c.inserted));
        }
        EXPECT_EQ(document.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(textWhenTold, document.text());
        EXPECT_EQ(caretWhenTold, c.caret);
        EXPECT_EQ(document.anchor(), c.anchor);
        EXPECT_EQ(document.caret(), c.caret);
        // Undo is told too, and brings back the text and the selection before the edit.
        if (c.cause == Cause::Edit) {
            const TextPosition anchorBefore = change.anchorBefore;
            const TextPosition caretBefore = change.caretBefore;
            told.clear();
            document.undo();
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told.back().cause, Cause::Undo);
            EXPECT_EQ(told.back().removed, QString::fromUtf8(c.inserted));
            EXPECT_EQ(document.text(), QString::fromUtf8(threeLines));
            EXPECT_EQ(document.anchor(), anchorBefore);
            EXPECT_EQ(document.caret(), caretBefore);
        }
    }
    // Nothing to do is not a change.
    LogDocument document;
    fill(document, QString::fromUtf8(threeLines));
    int told = 0;
    QObject::connect(&document, &LogDocument::changed, [&] { ++told; });
    document.replace({ 1, 1 }, { 1, 1 }, QString());
    document.moveSelection({ 0, 0 });
    document.dropText({ 0, 0 }, QString());
    document.undo();
    document.redo();
    EXPECT_EQ(told, 0);
}

// Typing, Backspace and Delete run on into one step of the history until anything else
// happens: the caret moves, another kind of edit, a line break, an entry, undo.
TEST(LogDocument, RunsOfTypingMergeUntilAnythingElseHappens)
{
    struct Case
    {
        const char* name;
        std::function<void(LogDocument&)> between;
        int steps;
    };
    const Case cases[] = {
        { "nothing", [](LogDocument&) {}, 1 },
        { "the caret moves", [](LogDocument& d) { d.setCaret(d.caret()); }, 2 },
        { "a selection", [](LogDocument& d) { d.select(d.caret(), d.caret()); }, 2 },
        { "an entry", [](LogDocument& d) { d.appendEntry(QStringLiteral("entry")); }, 2 },
        { "Enter", [](LogDocument& d) { d.replaceSelection(QStringLiteral("\n")); }, 3 },
        // It joins the run, and ends it.
        { "typed text with a line break",
            [](LogDocument& d) { d.replaceSelection(QStringLiteral("x\ny"), EditRun::Typing); }, 2 },
        { "a paste", [](LogDocument& d) { d.replaceSelection(QStringLiteral("p")); }, 3 },
        { "Backspace", [](LogDocument& d) { backspace(d); }, 3 },
        { "undo and redo",
            [](LogDocument& d) {
                d.undo();
                d.redo();
            },
            2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogDocument document;
        fill(document, QString::fromUtf8(threeLines));
        document.setCaret({ 1, 5 });
        const QString start = document.text();
        type(document, QStringLiteral("ab"));
        c.between(document);
        type(document, QStringLiteral("cd"));
        int steps = 0;
        while (document.isUndoAvailable()) {
            document.undo();
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_TRUE(document.text().startsWith(start));
    }
    // Backspace and Delete run on each in its own direction.
    LogDocument document;
    fill(document, QString::fromUtf8(threeLines));
    document.setCaret({ 0, 5 });
    backspace(document);
    backspace(document);
    deleteKey(document);
    deleteKey(document);
    EXPECT_EQ(document.text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("alpeta"));
    document.undo();
    EXPECT_EQ(document.text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("alp beta"));
    document.undo();
    EXPECT_EQ(document.text(), QString::fromUtf8(threeLines));
    EXPECT_EQ(document.caret(), (TextPosition { 0, 5 }));
}

// Edits by the user, log entries and Undo/Redo in every order up to four steps: each
// undo or redo gives the text as it was at that step with every entry that arrived
// since on a line of its own after it. A: Select All and Delete; T: typing; N: Enter;
// B: Backspace; E: an entry; Z: undo; Y: redo.
TEST(LogDocument, EveryOrderOfEditsAndEntriesKeepsEntriesOnTheirOwnLines)
{
    const QString start = QString::fromUtf8(threeLines);
    std::vector<std::string> orders = { "AEZ", "AEEZY", "ATEZZYY", "TAEBZZYY", "NAEZEYZ", "AZETZZ", "BBAEBZZ" };
    const std::string steps = "ATNBEZY";
    for (int length = 1; length <= 4; ++length) {
        std::string order(size_t(length), ' ');
        for (int n = 0, all = int(std::pow(steps.size(), length)); n < all; ++n) {
            for (int i = 0, rest = n; i < length; ++i, rest /= int(steps.size()))
                order[size_t(i)] = steps[size_t(rest % int(steps.size()))];
            orders.push_back(order);
        }
    }
    for (const std::string& order : orders) {
        SCOPED_TRACE(order);
        LogDocument document;
        fill(document, start);
        document.setCaret(document.caret());
        // The texts the history can reach, the current one at `at`.
        QStringList states = { start };
        qsizetype at = 0;
        int entries = 0;
        char previous = 0;
        auto check = [&](const char* what) { ASSERT_EQ(document.text(), states[at]) << what << " at state " << at; };
        auto step = [&](char kind) {
            const QString before = document.text();
            switch (kind) {
            case 'A':
                document.selectAll();
                deleteKey(document);
                break;
            case 'T':
                type(document, QStringLiteral("here!!!"));
                break;
            case 'N':
                document.replaceSelection(QStringLiteral("\n"));
                break;
            case 'B':
                backspace(document);
                break;
            case 'E': {
                const QString entry = QStringLiteral("2026/12/16 09:51:05:00%1 size:3 delta:3").arg(++entries);
                document.appendEntry(entry);
                for (QString& state : states)
                    state = state.isEmpty() ? entry : state + QLatin1Char('\n') + entry;
                break;
            }
            case 'Z':
                if (at > 0)
                    --at;
                document.undo();
                break;
            case 'Y':
                if (at + 1 < states.size())
                    ++at;
                document.redo();
                break;
            }
            if (kind == 'A' || kind == 'T' || kind == 'N' || kind == 'B') {
                const QString after = document.text();
                // A run of typing, or of Backspace, is one step of the history.
                const bool merged = kind == previous && (kind == 'T' || kind == 'B');
                if (after != before) {
                    states.resize(at + 1);
                    if (!merged)
                        ++at;
                    states.resize(at + 1);
                    states[at] = after;
                    previous = kind;
                } else {
                    previous = 0;
                }
            } else {
                previous = 0;
            }
            check("after a step");
        };
        for (const char kind : order)
            step(kind);
        while (at > 0)
            step('Z');
        EXPECT_FALSE(document.isUndoAvailable());
        while (at + 1 < states.size())
            step('Y');
        EXPECT_FALSE(document.isRedoAvailable());
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The history keeps what an edit removed within a bound: large texts compressed, the
// oldest steps dropped first when even that is too much.
TEST(LogDocument, HistoryMemoryIsBounded)
{
    LogDocument document;
    QString line = QStringLiteral("2026/12/16 09:51:05:004 size:%1 delta:3 - Could be a problem here!!!");
    for (int i = 0; i < 200000; ++i)
        document.appendEntry(line.arg(i));
    const qint64 textBytes = 2 * document.text().size();
    document.selectAll();
    deleteKey(document);
    EXPECT_LT(document.undoMemory(), textBytes / 4);
    document.undo();
    EXPECT_EQ(document.lineCount(), 200000);
    EXPECT_EQ(document.text().split(QLatin1Char('\n')).at(123456), line.arg(123456));

    // Text that does not compress, pasted again and again: the newest steps stay.
    LogDocument small;
    small.setUndoLimit(256 << 10);
    QRandomGenerator random(7);
    QStringList pasted;
    for (int i = 0; i < 12; ++i) {
        QString text;
        for (int c = 0; c < 100000; ++c)
            text += QChar(u'a' + random.bounded(26));
        pasted << text;
        small.replaceSelection(text);
        EXPECT_LE(small.undoMemory(), 256 << 10) << "after paste " << i;
    }
    small.undo();
    EXPECT_EQ(small.text(), pasted.mid(0, 11).join(QString()));
    small.undo();
    EXPECT_EQ(small.text(), pasted.mid(0, 10).join(QString()));
    int undone = 2;
    while (small.isUndoAvailable()) {
        small.undo();
        ++undone;
    }
    EXPECT_LT(undone, 12);
    // A single step larger than the whole bound is not kept.
    small.setUndoLimit(1000);
    small.selectAll();
    deleteKey(small);
    EXPECT_FALSE(small.isUndoAvailable());
    EXPECT_LE(small.undoMemory(), 1000);
}

} // namespace
