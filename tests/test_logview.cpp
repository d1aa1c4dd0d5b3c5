#include "app/logview/logview.h"
#include "tests/testutil.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

// Readable failures for positions.
inline void PrintTo(const TextPosition& p, std::ostream* out) { *out << '(' << p.line << ", " << p.column << ')'; }

namespace {

// A view of the log view's size with three lines, in a fixed-pitch font so that a
// column is a known distance from the left.
class LogViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view.resize(519, 300);
        for (const char* line : { "alpha beta", "gamma", "delta epsilon" })
            view.document().appendEntry(QString::fromUtf8(line));
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
    }

    QPoint pointOf(TextPosition at) const
    {
        const QFontMetricsF metrics(view.font());
        const qreal x
            = 4 + qreal(at.column) * metrics.horizontalAdvance(QLatin1Char('x')) - view.horizontalScrollBar()->value();
        const qreal y = 4 + (qreal(at.line - view.verticalScrollBar()->value()) + 0.5) * std::ceil(metrics.height());
        return QPointF(x, y).toPoint();
    }

    LogView view;
};

// Typed text as key presses that carry it, letters outside ASCII included.
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

struct KeyCase
{
    const char* name;
    TextPosition start;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    const char* typed;
    const char* text;
    TextPosition anchor;
    TextPosition caret;
};

constexpr auto none = Qt::NoModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
const char* const threeLines = "alpha beta\ngamma\ndelta epsilon";

TEST_F(LogViewTest, KeysMoveSelectAndEdit)
{
    const KeyCase cases[] = {
        { "arrows, then Shift extends", { 0, 0 },
            { { Qt::Key_Right, none }, { Qt::Key_Right, none }, { Qt::Key_Right, shift }, { Qt::Key_Right, shift } },
            "", threeLines, { 0, 2 }, { 0, 4 } },
        { "Right at a line end goes to the next line", { 0, 10 }, { { Qt::Key_Right, none } }, "", threeLines, { 1, 0 },
            { 1, 0 } },
        { "Left collapses a selection to its start", { 0, 2 }, { { Qt::Key_End, shift }, { Qt::Key_Left, none } }, "",
            threeLines, { 0, 2 }, { 0, 2 } },
        { "Ctrl+Right by words", { 0, 0 }, { { Qt::Key_Right, ctrl }, { Qt::Key_Right, ctrl } }, "", threeLines,
            { 0, 10 }, { 0, 10 } },
        { "Ctrl+Shift+Left selects the word before", { 2, 13 }, { { Qt::Key_Left, ctrlShift } }, "", threeLines,
            { 2, 13 }, { 2, 6 } },
        { "Up and Down keep the column", { 2, 8 }, { { Qt::Key_Up, none }, { Qt::Key_Up, none } }, "", threeLines,
            { 0, 8 }, { 0, 8 } },
        { "Down past a short line comes back to the column", { 0, 8 },
            { { Qt::Key_Down, none }, { Qt::Key_Down, none } }, "", threeLines, { 2, 8 }, { 2, 8 } },
        { "Shift+Down selects to the next line", { 0, 3 }, { { Qt::Key_Down, shift } }, "", threeLines, { 0, 3 },
            { 1, 3 } },
        { "Home and End", { 1, 2 }, { { Qt::Key_End, none } }, "", threeLines, { 1, 5 }, { 1, 5 } },
        { "Shift+Home", { 1, 4 }, { { Qt::Key_Home, shift } }, "", threeLines, { 1, 4 }, { 1, 0 } },
        { "Ctrl+Shift+End", { 0, 1 }, { { Qt::Key_End, ctrlShift } }, "", threeLines, { 0, 1 }, { 2, 13 } },
        { "Ctrl+Home", { 2, 4 }, { { Qt::Key_Home, ctrl } }, "", threeLines, { 0, 0 }, { 0, 0 } },
        { "Ctrl+A selects everything", { 1, 1 }, { { Qt::Key_A, ctrl } }, "", threeLines, { 0, 0 }, { 2, 13 } },
        { "typing inserts", { 1, 2 }, {}, "XY", "alpha beta\ngaXYmma\ndelta epsilon", { 1, 4 }, { 1, 4 } },
        { "typing replaces the selection", { 0, 0 }, { { Qt::Key_End, shift } }, "ä", "ä\ngamma\ndelta epsilon",
            { 0, 1 }, { 0, 1 } },
        { "Backspace at a line start joins lines", { 1, 0 }, { { Qt::Key_Backspace, none } }, "",
            "alpha betagamma\ndelta epsilon", { 0, 10 }, { 0, 10 } },
        { "Delete at a line end joins lines", { 1, 5 }, { { Qt::Key_Delete, none } }, "",
            "alpha beta\ngammadelta epsilon", { 1, 5 }, { 1, 5 } },
        { "Delete removes a selection", { 0, 5 }, { { Qt::Key_Down, shift }, { Qt::Key_Delete, none } }, "",
            "alpha\ndelta epsilon", { 0, 5 }, { 0, 5 } },
        { "Enter splits the line", { 0, 5 }, { { Qt::Key_Return, none } }, "", "alpha\n beta\ngamma\ndelta epsilon",
            { 1, 0 }, { 1, 0 } },
        { "Ctrl+Backspace removes the word before", { 0, 10 }, { { Qt::Key_Backspace, ctrl } }, "",
            "alpha \ngamma\ndelta epsilon", { 0, 6 }, { 0, 6 } },
        { "Ctrl+A and Backspace empty the view", { 1, 1 }, { { Qt::Key_A, ctrl }, { Qt::Key_Backspace, none } }, "", "",
            { 0, 0 }, { 0, 0 } },
        { "Tab is not typed", { 0, 0 }, { { Qt::Key_Tab, none } }, "", threeLines, { 0, 0 }, { 0, 0 } },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogView fresh;
        fresh.setFont(view.font());
        fresh.resize(519, 300);
        for (const QString& line : QString::fromUtf8(threeLines).split(QLatin1Char('\n')))
            fresh.document().appendEntry(line);
        fresh.show();
        fresh.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
        fresh.setFocus();
        fresh.document().setCaret(c.start);
        for (const auto& [key, modifiers] : c.keys)
            QTest::keyClick(&fresh, Qt::Key(key), modifiers);
        type(&fresh, QString::fromUtf8(c.typed));
        EXPECT_EQ(fresh.document().text(), QString::fromUtf8(c.text));
        EXPECT_EQ(fresh.document().anchor(), c.anchor);
        EXPECT_EQ(fresh.document().caret(), c.caret);
    }
}

TEST_F(LogViewTest, CharactersOutsideAsciiMoveAndDeleteWhole)
{
    // A character outside the BMP is two code units; e and a combining accent are one
    // character to the arrows, and Backspace takes back the accent alone.
    view.document().appendEntry(QStringLiteral("a😀b e\u0301"));
    view.document().setCaret({ 3, 1 });
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.document().caret(), (TextPosition { 3, 3 }));
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.document().caret(), (TextPosition { 3, 5 }));
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.document().text().split(QLatin1Char('\n')).last(), QStringLiteral("ab e"));
}

TEST_F(LogViewTest, ClipboardCopyCutAndPaste)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    view.document().setCaret({ 0, 6 });
    view.document().setCaret({ 1, 3 }, true);
    QTest::keyClick(&view, Qt::Key_C, ctrl);
    EXPECT_EQ(clipboard->text(), QStringLiteral("beta\ngam"));
    QTest::keyClick(&view, Qt::Key_End, ctrl);
    QTest::keyClick(&view, Qt::Key_V, ctrl);
    EXPECT_EQ(view.document().text(), QStringLiteral("alpha beta\ngamma\ndelta epsilonbeta\ngam"));
    EXPECT_EQ(view.document().caret(), (TextPosition { 3, 3 }));
    // Text from elsewhere may end its lines with CR LF: the view keeps one line per line.
    clipboard->setText(QStringLiteral("one\r\ntwo"));
    view.document().setCaret({ 1, 0 });
    QTest::keyClick(&view, Qt::Key_V, ctrl);
    EXPECT_EQ(view.document().text().split(QLatin1Char('\n')).mid(1, 2), QStringList({ "one", "twogamma" }));
    view.document().setCaret({ 0, 0 });
    view.document().setCaret({ 0, 5 }, true);
    QTest::keyClick(&view, Qt::Key_X, ctrl);
    EXPECT_EQ(clipboard->text(), QStringLiteral("alpha"));
    EXPECT_TRUE(view.document().text().startsWith(QStringLiteral(" beta\none\n")));
}

TEST_F(LogViewTest, UndoTakesBackTypingAndLeavesLogEntries)
{
    view.document().setCaret({ 1, 5 });
    QTest::keyClicks(&view, QStringLiteral(" typed"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    view.document().appendEntry(QStringLiteral("entry"));
    const QString withTyping = QStringLiteral("alpha beta\ngamma type\ndelta epsilon\nentry");
    EXPECT_EQ(view.document().text(), withTyping);
    QTest::keyClick(&view, Qt::Key_Z, ctrl);
    QTest::keyClick(&view, Qt::Key_Z, ctrl);
    EXPECT_EQ(view.document().text(), QStringLiteral("alpha beta\ngamma\ndelta epsilon\nentry"));
    EXPECT_EQ(view.document().caret(), (TextPosition { 1, 5 }));
    EXPECT_FALSE(view.document().isUndoAvailable());
    // Nothing is left to take back: the entries were never part of the history.
    QTest::keyClick(&view, Qt::Key_Z, ctrl);
    EXPECT_EQ(view.document().lineCount(), 4);
    QTest::keyClick(&view, Qt::Key_Z, ctrlShift);
    QTest::keyClick(&view, Qt::Key_Y, ctrl);
    EXPECT_EQ(view.document().text(), withTyping);
    // A new edit drops what could be redone.
    QTest::keyClick(&view, Qt::Key_Z, ctrl);
    QTest::keyClicks(&view, QStringLiteral("!"));
    EXPECT_FALSE(view.document().isRedoAvailable());
}

// An edit of the document, from whatever side, reaches the view: it is painted, scrolled
// to and measured, as an edit by a key is.
TEST_F(LogViewTest, TheViewFollowsItsDocument)
{
    LogDocument& document = view.document();
    QScrollBar* vertical = view.verticalScrollBar();
    QScrollBar* horizontal = view.horizontalScrollBar();
    EXPECT_EQ(horizontal->maximum(), 0);
    document.replace(
        { 2, 13 }, { 2, 13 }, QStringLiteral("\n") + QString(300, QLatin1Char('w')) + QStringLiteral("\nend"));
    EXPECT_GT(horizontal->maximum(), 0);
    EXPECT_EQ(view.document().caret(), (TextPosition { 4, 3 }));
    for (int i = 0; i < 100; ++i)
        document.appendEntry(QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(vertical->value(), vertical->maximum());
    document.setCaret({ 1, 2 });
    EXPECT_LE(vertical->value(), 1);
    // Up and Down aim where the run of them began; a change in between forgets it.
    document.setCaret({ 3, 290 });
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.document().caret(), (TextPosition { 4, 3 }));
    document.setCaret({ 0, 4 });
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.document().caret(), (TextPosition { 1, 4 }));
    document.undo();
    EXPECT_EQ(view.document().lineCount(), 103);
    EXPECT_EQ(horizontal->maximum(), 0);
}

// An entry wider than the view brings the sideways scroll bar after the view has
// scrolled to it; the newest line is still wholly in sight.
TEST_F(LogViewTest, NewestLineStaysInViewWhenTheSidewaysBarAppears)
{
    for (int rows : { 0, 1, 2, 3 }) {
        SCOPED_TRACE(rows);
        LogView fresh;
        fresh.resize(519, 300);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        const int page = int((fresh.viewport()->height() - 4) / std::ceil(QFontMetricsF(fresh.font()).height()));
        // Lines up to the last row of the page, give or take a row.
        for (int i = 0; i < page - 2 + rows; ++i)
            fresh.document().appendEntry(QStringLiteral("entry %1").arg(i));
        QCoreApplication::processEvents();
        fresh.document().appendEntry(QStringLiteral("wide ").repeated(60));
        ASSERT_TRUE(waitUntil([&] { return fresh.horizontalScrollBar()->isVisible(); }));
        QCoreApplication::processEvents();
        const QRect caret = fresh.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_TRUE(fresh.viewport()->geometry().contains(caret))
            << caret.bottom() << " in " << fresh.viewport()->geometry().bottom();
    }
}

// The regions the viewport is asked to paint, gathered until read.
class PaintRecorder final : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// An entry may hold line breaks: every row it fills is painted, not only its last.
TEST_F(LogViewTest, AnEntryOfSeveralLinesPaintsEveryRowItFills)
{
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    view.viewport()->installEventFilter(&recorder);
    view.document().appendEntry(QStringLiteral("X\nY\nZ"));
    ASSERT_TRUE(waitUntil([&] { return !recorder.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(view.document().lineCount(), 6);
    const QRect three = view.characterRect({ 3, 0 });
    const QRect four = view.characterRect({ 4, 0 });
    const QRect five = view.characterRect({ 5, 0 });
    for (const QRect& row : { three, four, five })
        EXPECT_TRUE(recorder.painted.contains(row)) << row.y();
}

// A right-to-left line is aligned to the view's right edge, so it is as wide as the
// view: as the view narrows, so does the line, and no sideways scroll bar is left behind.
TEST_F(LogViewTest, NarrowingTheViewLeavesNoSidewaysBarBehind)
{
    for (const QString& longest : { QStringLiteral("שלום עולם, שלום עולם"), QStringLiteral("hello world, hello") }) {
        SCOPED_TRACE(longest.toStdString());
        LogView fresh;
        fresh.resize(600, 300);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        fresh.document().appendEntry(QStringLiteral("a"));
        fresh.document().appendEntry(longest);
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.horizontalScrollBar()->maximum(), 0);
        fresh.resize(300, 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.horizontalScrollBar()->maximum(), 0);
        fresh.resize(600, 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(LogViewTest, MouseClickDragDoubleAndTripleClick)
{
    QWidget* surface = view.viewport();
    QTest::mouseClick(surface, Qt::LeftButton, {}, pointOf({ 1, 2 }));
    EXPECT_EQ(view.document().caret(), (TextPosition { 1, 2 }));
    EXPECT_FALSE(view.document().hasSelection());
    QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, pointOf({ 2, 5 }));
    EXPECT_EQ(view.document().anchor(), (TextPosition { 1, 2 }));
    EXPECT_EQ(view.document().caret(), (TextPosition { 2, 5 }));
    // A click below the last line goes to the last line.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(pointOf({ 0, 4 }).x(), 250));
    EXPECT_EQ(view.document().caret(), (TextPosition { 2, 4 }));

    QTest::mousePress(surface, Qt::LeftButton, {}, pointOf({ 0, 3 }));
    QTest::mouseMove(surface, pointOf({ 1, 1 }));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, pointOf({ 1, 1 }));
    EXPECT_EQ(view.document().anchor(), (TextPosition { 0, 3 }));
    EXPECT_EQ(view.document().caret(), (TextPosition { 1, 1 }));

    QTest::mouseDClick(surface, Qt::LeftButton, {}, pointOf({ 0, 8 }));
    EXPECT_EQ(view.document().selectedText(), QStringLiteral("beta"));
    QTest::mouseClick(surface, Qt::LeftButton, {}, pointOf({ 0, 8 }));
    EXPECT_EQ(view.document().selectedText(), QStringLiteral("alpha beta\n"));
    // On X11 the selection is also offered for middle-click pasting.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("alpha beta\n"));
    }
}

TEST_F(LogViewTest, EntriesMoveTheCaretToTheEndAndShowTheNewLine)
{
    for (int i = 0; i < 300; ++i)
        view.document().appendEntry(QStringLiteral("entry %1").arg(i));
    QScrollBar* vertical = view.verticalScrollBar();
    EXPECT_GT(vertical->maximum(), 0);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    // The user went to the top, selected something and scrolled up: the next entry
    // still takes the caret to the end and shows itself.
    QTest::keyClick(&view, Qt::Key_Home, ctrl);
    QTest::keyClick(&view, Qt::Key_Down, shift);
    EXPECT_EQ(vertical->value(), 0);
    view.document().appendEntry(QStringLiteral("newest"));
    EXPECT_EQ(view.document().caret(), (TextPosition { 303, 6 }));
    EXPECT_FALSE(view.document().hasSelection());
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(vertical->maximum(), 304 - vertical->pageStep());
    // Page Up moves the caret and the view by a page.
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.document().caret().line, 303 - (vertical->pageStep() - 1));
    EXPECT_LT(vertical->value(), vertical->maximum());
    QTest::keyClick(&view, Qt::Key_End, ctrl);
    EXPECT_EQ(vertical->value(), vertical->maximum());
}

TEST_F(LogViewTest, ScrollBarsOnlyWhenNeededAndAVeryLongLine)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "its line widths assume the fonts of Linux's offscreen platform; under Wine it finds other ones";
#endif
    LogView fresh;
    fresh.resize(519, 300);
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    EXPECT_FALSE(fresh.verticalScrollBar()->isVisible());
    EXPECT_FALSE(fresh.horizontalScrollBar()->isVisible());
    for (int i = 0; i < 10; ++i)
        fresh.document().appendEntry(QStringLiteral("2015/07/29 09:05:07:042 size:5120 delta:1024"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fresh.verticalScrollBar()->isVisible());
    EXPECT_FALSE(fresh.horizontalScrollBar()->isVisible());
    for (int i = 0; i < 100; ++i)
        fresh.document().appendEntry(QStringLiteral("2015/07/29 09:05:07:042 size:5120 delta:1024"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh.verticalScrollBar()->isVisible());
    EXPECT_FALSE(fresh.horizontalScrollBar()->isVisible());

    // 100,000 characters in one line: sideways scrolling, and the caret at its end in sight.
    QString longLine;
    for (int i = 0; longLine.size() < 100000; ++i)
        longLine += QStringLiteral("%1 путь/データ ").arg(i);
    longLine.truncate(100000);
    fresh.document().appendEntry(longLine);
    QCoreApplication::processEvents();
    QScrollBar* horizontal = fresh.horizontalScrollBar();
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_GT(horizontal->maximum(), 100000);
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
    EXPECT_FALSE(fresh.grab().isNull());
    fresh.document().setCaret({ fresh.document().lineCount() - 1, 50000 });
    EXPECT_GT(horizontal->value(), 0);
    EXPECT_LT(horizontal->value(), horizontal->maximum());
    // Clicking in the middle of the long line lands near the caret's column.
    fresh.setFocus();
    const QPoint caretPoint = fresh.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QTest::mouseClick(fresh.viewport(), Qt::LeftButton, {}, caretPoint - fresh.viewport()->pos());
    EXPECT_EQ(fresh.document().caret().line, fresh.document().lineCount() - 1);
    EXPECT_NEAR(double(fresh.document().caret().column), 50000.0, 2.0);
    QTest::keyClick(&fresh, Qt::Key_Home);
    EXPECT_EQ(horizontal->value(), 0);
    // Without the long line, the sideways bar goes again.
    QTest::keyClick(&fresh, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&fresh, Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(horizontal->isVisible());
}

TEST_F(LogViewTest, ContextMenuOffersTheStandardActions)
{
    auto actions = [&] {
        std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
        QMap<QString, bool> enabled;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                enabled[action->objectName()] = action->isEnabled();
        }
        return enabled;
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QMap<QString, bool> enabled = actions();
    EXPECT_EQ(enabled.keys(),
        QStringList({ "edit-copy", "edit-cut", "edit-delete", "edit-paste", "edit-redo", "edit-undo", "select-all" }));
    EXPECT_FALSE(enabled["edit-copy"]);
    EXPECT_FALSE(enabled["edit-undo"]);
    EXPECT_TRUE(enabled["edit-paste"]);
    EXPECT_TRUE(enabled["select-all"]);

    view.document().setCaret({ 1, 0 });
    view.document().setCaret({ 1, 5 }, true);
    std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
    menu->findChild<QAction*>(QStringLiteral("edit-cut"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gamma"));
    EXPECT_EQ(view.document().text(), QStringLiteral("alpha beta\n\ndelta epsilon"));
    enabled = actions();
    EXPECT_TRUE(enabled["edit-undo"]);
    EXPECT_FALSE(enabled["edit-cut"]);
    menu.reset(view.createStandardContextMenu());
    menu->findChild<QAction*>(QStringLiteral("edit-undo"))->trigger();
    EXPECT_EQ(view.document().text(), QString::fromUtf8(threeLines));
}

TEST_F(LogViewTest, InputMethodTextIsInsertedAndAsksForTheCaret)
{
    view.document().setCaret({ 1, 5 });
    QInputMethodEvent preedit(QStringLiteral("にほ"), {});
    QApplication::sendEvent(&view, &preedit);
    EXPECT_EQ(view.document().text(), QString::fromUtf8(threeLines));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本語"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(view.document().text(), QStringLiteral("alpha beta\ngamma日本語\ndelta epsilon"));
    EXPECT_EQ(view.document().caret(), (TextPosition { 1, 8 }));
    EXPECT_TRUE(view.inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(view.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("gamma日本語"));
    EXPECT_TRUE(view.rect().contains(view.inputMethodQuery(Qt::ImCursorRectangle).toRect()));
}

// Input methods: composed text shown at the caret with its cursor and underline, then
// committed; replacement ranges around the caret; zero-width (non-)joiners typed.
TEST_F(LogViewTest, InputMethodsComposeReplaceAndTypeJoiners)
{
    view.document().setCaret({ 1, 5 });
    const QRect caretBefore = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QImage before = view.viewport()->grab().toImage();
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent preedit(QStringLiteral("にほ"),
        { { QInputMethodEvent::Cursor, 1, 1, QVariant() }, { QInputMethodEvent::TextFormat, 0, 2, underline } });
    QApplication::sendEvent(&view, &preedit);
    EXPECT_EQ(view.document().text(), QString::fromUtf8(threeLines));
    // Drawn, and the candidate window goes to the composing cursor, after "に".
    EXPECT_NE(view.viewport()->grab().toImage(), before);
    const QRect caretComposing = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(caretComposing.top(), caretBefore.top());
    EXPECT_NEAR(caretComposing.left() - caretBefore.left(), QFontMetricsF(view.font()).horizontalAdvance(u'に'), 2);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(view.document().text(), QStringLiteral("alpha beta\ngamma日本\ndelta epsilon"));
    EXPECT_EQ(view.document().caret(), (TextPosition { 1, 7 }));
    EXPECT_NEAR(view.inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
        caretBefore.left() + QFontMetricsF(view.font()).horizontalAdvance(QStringLiteral("日本")), 1);

    struct Replacement
    {
        const char* name;
        int start;
        int length;
        const char* commit;
        const char* line;
        qsizetype caret;
    };
    const Replacement replacements[] = {
        { "the two characters before the caret", -2, 2, "MA", "gamMA", 5 },
        { "one after it", 0, 1, "", "gamm", 4 },
        { "reaching past the line start", -9, 3, "G", "Gma", 1 },
    };
    for (const Replacement& r : replacements) {
        SCOPED_TRACE(r.name);
        view.document().setCaret({ 1, 0 });
        view.document().setCaret({ 1, 9 }, true);
        QTest::keyClicks(&view, QStringLiteral("gamma"));
        view.document().setCaret({ 1, r.length == 1 ? 4 : 5 });
        QInputMethodEvent event;
        event.setCommitString(QString::fromUtf8(r.commit), r.start, r.length);
        QApplication::sendEvent(&view, &event);
        EXPECT_EQ(view.document().text().split(QLatin1Char('\n')).at(1), QString::fromUtf8(r.line));
        EXPECT_EQ(view.document().caret(), (TextPosition { 1, r.caret }));
        view.document().undo();
        EXPECT_EQ(view.document().text().split(QLatin1Char('\n')).at(1), QStringLiteral("gamma"));
    }

    // U+200C and U+200D as keys give them (on some systems with Ctrl+Shift held).
    view.document().setCaret({ 2, 0 });
    QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(QChar(0x200C)), Qt::NoModifier);
    QTest::sendKeyEvent(
        QTest::Click, &view, Qt::Key_unknown, QString(QChar(0x200D)), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.document().text().split(QLatin1Char('\n')).at(2), QStringLiteral("\u200C\u200Ddelta epsilon"));
}

// Drag and drop: a drag of the selection carries its text, text dropped from elsewhere
// is inserted where it falls, a drag inside the view moves the selection; each drop is
// one step of the undo history.
TEST_F(LogViewTest, DragOutDropInAndMoveWithin)
{
    QWidget* surface = view.viewport();
    view.document().setCaret({ 0, 6 });
    view.document().setCaret({ 0, 10 }, true);
    std::unique_ptr<QMimeData> dragged(view.createMimeDataFromSelection());
    EXPECT_EQ(dragged->text(), QStringLiteral("beta"));
    // Pressing on the selection and moving drags it instead of selecting anew.
    QTest::mousePress(surface, Qt::LeftButton, {}, pointOf({ 0, 8 }));
    QTest::mouseMove(surface, pointOf({ 2, 2 }));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, pointOf({ 2, 2 }));
    EXPECT_EQ(view.document().selectedText(), QStringLiteral("beta"));
    // A click on it without moving puts the caret there.
    QTest::mouseClick(surface, Qt::LeftButton, {}, pointOf({ 0, 8 }));
    EXPECT_FALSE(view.document().hasSelection());
    EXPECT_EQ(view.document().caret(), (TextPosition { 0, 8 }));

    QMimeData text;
    text.setText(QStringLiteral("XY\r\nZ"));
    const QPoint target = pointOf({ 1, 2 });
    QDragEnterEvent enter(target, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(target, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(view.document().text(), QStringLiteral("alpha beta\ngaXY\nZmma\ndelta epsilon"));
    EXPECT_EQ(view.document().selectedText(), QStringLiteral("XY\nZ"));
    QTest::keyClick(&view, Qt::Key_Z, ctrl);
    EXPECT_EQ(view.document().text(), QString::fromUtf8(threeLines));
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QDragEnterEvent refused(target, Qt::CopyAction, &image, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &refused);
    EXPECT_FALSE(refused.isAccepted());

    struct Move
    {
        TextPosition from;
        TextPosition to;
        TextPosition at;
        const char* text;
    };
    const Move moves[] = {
        { { 0, 6 }, { 0, 10 }, { 2, 5 }, "alpha \ngamma\ndeltabeta epsilon" },
        { { 2, 6 }, { 2, 13 }, { 0, 0 }, "epsilonalpha beta\ngamma\ndelta " },
        { { 0, 5 }, { 1, 2 }, { 2, 0 }, "alphamma\n beta\ngadelta epsilon" },
        { { 0, 6 }, { 0, 10 }, { 0, 8 }, threeLines },
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.text);
        view.document().setCaret(m.from);
        view.document().setCaret(m.to, true);
        const QString moved = view.document().selectedText();
        view.document().moveSelection(m.at);
        EXPECT_EQ(view.document().text(), QString::fromUtf8(m.text));
        EXPECT_EQ(view.document().selectedText(), moved);
        view.document().undo();
        EXPECT_EQ(view.document().text(), QString::fromUtf8(threeLines));
    }
}

// Right-to-left text: what is highlighted is what is selected and copied, a click lands
// on the letter under it, the arrows move in the order shown, and a right-to-left line
// is aligned to the right.
TEST_F(LogViewTest, RightToLeftTextIsSelectedAndClickedWhereItIsShown)
{
    const QString mixed = QStringLiteral("abc שלום עולם def");
    view.document().appendEntry(mixed);
    view.document().appendEntry(QStringLiteral("שלום עולם"));
    QCoreApplication::processEvents();
    // The same line laid out on its own, as the reference.
    QTextLayout reference(mixed, view.font());
    reference.beginLayout();
    reference.createLine();
    reference.endLayout();
    // Where the letters of a range are drawn, from their glyphs.
    auto glyphSpan = [&](int from, int length) {
        qreal low = 1e9;
        qreal high = -1e9;
        for (const QGlyphRun& run : reference.glyphRuns(from, length)) {
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype i = 0; i < positions.size(); ++i) {
                low = std::min(low, positions[i].x());
                high = std::max(high, positions[i].x() + advances[i].x());
            }
        }
        return std::make_pair(4 + low, 4 + high);
    };
    const qreal lineHeight = std::ceil(QFontMetricsF(view.font()).height());
    const int y = int(4 + 3.5 * lineHeight);

    view.document().setCaret({ 3, 4 });
    view.document().setCaret({ 3, 6 }, true);
    EXPECT_EQ(view.document().selectedText(), QStringLiteral("של"));
    const QImage image = view.viewport()->grab().toImage();
    const QColor highlight = view.palette().color(QPalette::Highlight);
    int left = image.width();
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == highlight) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // "ש" and "ל", wherever they are shown.
    EXPECT_NEAR(left, glyphSpan(4, 2).first, 1.5);
    EXPECT_NEAR(right + 1, glyphSpan(4, 2).second, 1.5);

    // A click on the left part of "ל" puts the caret after it, logically.
    view.document().setCaret({ 0, 0 });
    const qreal afterLamed = 4 + reference.lineAt(0).cursorToX(6);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(int(std::ceil(afterLamed)) + 1, y));
    EXPECT_EQ(view.document().caret(), (TextPosition { 3, 6 }));
    // Inside the Hebrew word Left goes logically forward, Right back.
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.document().caret(), (TextPosition { 3, 7 }));
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.document().caret(), (TextPosition { 3, 5 }));

    // The right-to-left line starts at the right edge.
    const QRect first = view.characterRect({ 4, 0 });
    EXPECT_NEAR(first.right(), view.viewport()->width() - 5, 2);
}

// A selection dragged past the edge scrolls the text, faster the further the mouse is.
TEST_F(LogViewTest, DraggingPastTheEdgeScrollsFasterFurtherOut)
{
    for (int i = 0; i < 500; ++i)
        view.document().appendEntry(QStringLiteral("entry %1").arg(i));
    view.document().setCaret({ 0, 0 });
    QScrollBar* vertical = view.verticalScrollBar();
    ASSERT_EQ(vertical->value(), 0);
    QWidget* surface = view.viewport();
    QTest::mousePress(surface, Qt::LeftButton, {}, pointOf({ 0, 2 }));
    // Far below: every tick of the scrolling timer goes many lines at once.
    QTest::mouseMove(surface, QPoint(40, surface->height() + 200));
    ASSERT_TRUE(waitUntil([&] { return vertical->value() > 0; }));
    EXPECT_GE(vertical->value(), 10);
    const int far = vertical->value();
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(40, surface->height() + 200));
    EXPECT_EQ(view.document().anchor(), (TextPosition { 0, 2 }));
    EXPECT_GE(view.document().caret().line, far);
}

// Ctrl+Shift+Insert pastes the primary selection where there is one, never the clipboard.
TEST_F(LogViewTest, CtrlShiftInsertPastesThePrimarySelection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("clipboard"));
    if (clipboard->supportsSelection())
        clipboard->setText(QStringLiteral("primary"), QClipboard::Selection);
    view.document().setCaret({ 1, 0 });
    QTest::keyClick(&view, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.document().text().split(QLatin1Char('\n')).at(1),
        clipboard->supportsSelection() ? QStringLiteral("primarygamma") : QStringLiteral("gamma"));
    QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(view.document().text().split(QLatin1Char('\n')).at(1).contains(QStringLiteral("clipboard")));
}

} // namespace

namespace {

// Alt with a letter belongs to the window, as in every other field: the menu's access
// key opens its menu while the view has the focus, and nothing is typed.
TEST(LogViewInAWindow, AltWithALetterOpensTheMenu)
{
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Menu"));
    menu->addAction(QStringLiteral("Item"));
    auto* view = new LogView;
    window.setCentralWidget(view);
    view->document().appendEntry(QStringLiteral("entry"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    menu->close();
    EXPECT_EQ(view->document().text(), QStringLiteral("entry"));
}

// The view through the interfaces a screen reader uses, named by its label. (What it
// tells a screen reader of changes is seen on the real accessibility bus, in the test
// of the real program: Qt sends those events only while a screen reader listens.)
TEST(LogViewAccessibility, ReadsEditsAndTellsOfChanges)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Status log:"), &window);
    auto* view = new LogView(&window);
    label->setBuddy(view);
    view->setGeometry(0, 20, 400, 200);
    for (const QString& line : QString::fromUtf8(threeLines).split(QLatin1Char('\n')))
        view->document().appendEntry(line);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Status log:"));
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_TRUE(accessible->state().multiLine);
    QAccessibleTextInterface* text = accessible->textInterface();
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);

    // "alpha beta\ngamma\ndelta epsilon": gamma starts at 11.
    EXPECT_EQ(text->characterCount(), 30);
    EXPECT_EQ(text->cursorPosition(), 30);
    EXPECT_EQ(text->text(11, 16), QStringLiteral("gamma"));
    struct Unit
    {
        int offset;
        QAccessible::TextBoundaryType type;
        const char* at;
        int start;
        const char* before;
        const char* after;
    };
    const Unit units[] = {
        { 13, QAccessible::LineBoundary, "gamma\n", 11, "alpha beta\n", "delta epsilon" },
        { 2, QAccessible::LineBoundary, "alpha beta\n", 0, "", "gamma\n" },
        { 8, QAccessible::WordBoundary, "beta", 6, " ", "\n" },
        { 12, QAccessible::CharBoundary, "a", 12, "g", "m" },
        { 10, QAccessible::CharBoundary, "\n", 10, "a", "g" },
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.offset);
        int start = -1;
        int end = -1;
        EXPECT_EQ(text->textAtOffset(u.offset, u.type, &start, &end), QString::fromUtf8(u.at));
        EXPECT_EQ(start, u.start);
        EXPECT_EQ(end, u.start + int(qstrlen(u.at)));
        EXPECT_EQ(text->textBeforeOffset(u.offset, u.type, &start, &end), QString::fromUtf8(u.before));
        EXPECT_EQ(text->textAfterOffset(u.offset, u.type, &start, &end), QString::fromUtf8(u.after));
    }
    // A character's place on screen, and back.
    const QRect g = text->characterRect(11);
    EXPECT_TRUE(g.isValid());
    EXPECT_EQ(text->offsetAtPoint(g.center() - QPoint(g.width() / 4, 0)), 11);

    text->setSelection(0, 6, 10);
    EXPECT_EQ(view->document().selectedText(), QStringLiteral("beta"));
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 10));
    editable->replaceText(6, 10, QStringLiteral("BETA"));
    editable->insertText(16, QStringLiteral("!"));
    editable->deleteText(0, 6);
    EXPECT_EQ(view->document().text(), QStringLiteral("BETA\ngamma!\ndelta epsilon"));
    view->document().undo();
    view->document().undo();
    view->document().undo();
    EXPECT_EQ(view->document().text(), QString::fromUtf8(threeLines));
}

} // namespace
