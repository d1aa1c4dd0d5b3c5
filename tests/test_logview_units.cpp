/*
 * Exercises the log view's text logic without creating a widget: caret movement over a LineStore,
 * the lookup from key events to actions, and a LineLayout that follows a LogDocument. Expected
 * movements come either from hand-written tables of positions or from a QTextBoundaryFinder run
 * over the whole line while the test runs. Positions are a line and a column, both counted from
 * zero, and columns count UTF-16 code units, so an emoji takes two. The layout tests edit a real
 * document and read back signals, widths and x positions; in the first of them the steps build on
 * one another, so their order matters.
 */
#include "app/logview/keytable.h"
#include "app/logview/linelayout.h"
#include "app/logview/motion.h"
#include "tests/testutil.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Readable failures for positions.
inline void PrintTo(const TextPosition& p, std::ostream* out) { *out << '(' << p.line << ", " << p.column << ')'; }

namespace {

// The words here are 4, 3, 4 and 3 code units long, so their boundaries lie at 0, 4, 7, 11 and 14.
// The tests below use these numbers directly, so a change to the text means changing them too.
const QString thai = QStringLiteral("ภาษาไทยง่ายมาก");
// Eight code units: three ideographs, one hiragana and four katakana, which gives the columns 3, 4
// and 8 used in the movement table.
const QString japanese = QStringLiteral("日本語のテキスト");

// Appends in list order, so in a store that starts empty the index in the list is also the line
// number that the cases use.
void fill(LineStore& store, const QStringList& lines)
{
    for (const QString& line : lines)
        store.appendLine(line);
}

// Caret movement by characters and words over a few lines, each case one step.
TEST(Motion, CharactersAndWords)
{
    using Move = std::function<TextPosition(const LineStore&, TextPosition)>;
    // One function type for all five moves lets a single table and a single loop cover them. The
    // two that need an extra argument are wrapped in lambdas.
    const Move next = motion::nextCharacter;
    const Move previous = [](const LineStore& s, TextPosition at) { return motion::previousCharacter(s, at, false); };
    // With true only the last code point goes: from column 7 the accent alone is taken, landing on
    // 6. A surrogate pair is still one code point, so from 3 the result is 1, not 2.
    const Move backspace = [](const LineStore& s, TextPosition at) { return motion::previousCharacter(s, at, true); };
    const Move nextWord = motion::nextWord;
    const Move previousWord = motion::previousWord;
    struct Case
    {
        const char* name;
        // A reference to one of the function objects named above, which must outlive the table.
        const Move& move;
        TextPosition from;
        TextPosition to;
    };
    // Line 1: a, an emoji (two code units), b, blank, e and a combining accent.
    const Case cases[] = {
        { "over a surrogate pair", next, { 1, 1 }, { 1, 3 } },
        { "back over a surrogate pair", previous, { 1, 3 }, { 1, 1 } },
        { "back over a letter and its accent", previous, { 1, 7 }, { 1, 5 } },
        { "Backspace takes the accent alone", backspace, { 1, 7 }, { 1, 6 } },
        { "Backspace takes a surrogate pair whole", backspace, { 1, 3 }, { 1, 1 } },
        { "past a line's end", next, { 0, 10 }, { 1, 0 } },
        { "back before a line's start", previous, { 1, 0 }, { 0, 10 } },
        { "not past the text's end", next, { 4, 8 }, { 4, 8 } },
        { "not before the text's start", previous, { 0, 0 }, { 0, 0 } },
        { "a word and the blank after it", nextWord, { 0, 0 }, { 0, 6 } },
        { "the last word of a line", nextWord, { 0, 6 }, { 0, 10 } },
        { "from a line's end to the next line", nextWord, { 0, 10 }, { 1, 0 } },
        { "a word without a blank after it", nextWord, { 2, 0 }, { 2, 4 } },
        { "a run of punctuation and the blank after it", nextWord, { 2, 4 }, { 2, 8 } },
        { "back to a word's start", previousWord, { 0, 8 }, { 0, 6 } },
        { "back over a blank and a word", previousWord, { 0, 6 }, { 0, 0 } },
        { "back over a run of punctuation", previousWord, { 2, 8 }, { 2, 4 } },
        { "back from a line's start", previousWord, { 1, 0 }, { 0, 10 } },
        // 日 本 語 の テキスト: an ideograph is a word, katakana run together.
        { "an ideograph", nextWord, { 4, 0 }, { 4, 1 } },
        { "a kana after ideographs", nextWord, { 4, 3 }, { 4, 4 } },
        { "a katakana word", nextWord, { 4, 4 }, { 4, 8 } },
        { "back over a katakana word", previousWord, { 4, 8 }, { 4, 4 } },
    };
    LineStore store;
    fill(store, { "alpha beta", QStringLiteral("a😀b e\u0301"), "here!!! x", thai, japanese });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.move(store, c.from), c.to);
    }
}

// Thai writes no blanks between words (ภาษา ไทย ง่าย มาก); Qt finds them with libthai's
// dictionary, where the system has it.
TEST(Motion, ThaiWords)
{
#ifdef Q_OS_WIN
    // The skip returns from the test here, so none of the expectations below run on Windows.
    GTEST_SKIP() << "Qt finds Thai words with libthai, a library of Linux's";
#endif
    LineStore store;
    store.appendLine(thai);
    EXPECT_EQ(motion::nextWord(store, { 0, 0 }), (TextPosition { 0, 4 }));
    EXPECT_EQ(motion::nextWord(store, { 0, 4 }), (TextPosition { 0, 7 }));
    // Column 14 is the end of the line, so the step goes to the start of the last word. Column 9
    // below is inside the third word, which spans 7 to 11, so there the step goes only to that
    // word's own start.
    EXPECT_EQ(motion::previousWord(store, { 0, 14 }), (TextPosition { 0, 11 }));
    EXPECT_EQ(motion::previousWord(store, { 0, 9 }), (TextPosition { 0, 7 }));
    EXPECT_EQ(motion::wordAt(store, { 0, 8 }), std::make_pair(TextPosition { 0, 7 }, TextPosition { 0, 11 }));
}

// A double click's word, Ctrl+arrows and the screen reader's words are the same words:
// QTextBoundaryFinder's, however long the line.
TEST(Motion, WordsAreTheBoundaryFindersWords)
{
    const QString longWord = QString(1000, QLatin1Char('w'));
    // 1500 letters, a blank, 1000 letters and a blank make 2502 code units, with word boundaries
    // at 0, 1500, 1501, 2501 and 2502.
    const QString longLine = QString(1500, QLatin1Char('x')) + QLatin1Char(' ') + longWord + QLatin1Char(' ');
    for (const QString& text : { thai, japanese, QStringLiteral("size:5120 delta:0 x_y 2015/07/29"), longLine }) {
        SCOPED_TRACE(text.left(40).toStdString());
        LineStore store;
        store.appendLine(text);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        std::vector<qsizetype> boundaries;
        // toNextBoundary returns -1 once the end has been passed, which ends the loop. The list
        // therefore starts with 0 and closes with the text's length.
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
            boundaries.push_back(at);
        for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
            const qsizetype start = boundaries[i];
            const qsizetype end = boundaries[i + 1];
            // Rounding down keeps the middle inside the half-open segment even when it is one unit
            // long: 1500 and 1501 give 1500, which still belongs to the blank.
            const qsizetype middle = (start + end) / 2;
            const motion::Segment segment = motion::wordSegment(text, middle);
            // An assertion rather than an expectation, so the first wrong segment ends the test
            // instead of repeating the failure along a long line.
            ASSERT_EQ(std::make_pair(segment.start, segment.end), std::make_pair(start, end)) << "at " << middle;
            // Blanks and punctuation are left out because wordAt and nextWord join them into runs
            // or attach them to a neighbour, so their results need not match a single segment of
            // the finder.
            if (!text[start].isLetterOrNumber())
                continue;
            // A word is selected whole by a double click, and Ctrl+Right stops at its end.
            const auto [from, to] = motion::wordAt(store, { 0, middle });
            EXPECT_EQ(std::make_pair(from.column, to.column), std::make_pair(start, end)) << "at " << middle;
            const qsizetype stop = motion::nextWord(store, { 0, start }).column;
            // nextWord may go beyond the word's end, but only over blanks. In the long line the
            // first word ends at 1500 and a stop at 1501 is accepted, since the text between is
            // one blank; a stop past any other character fails.
            EXPECT_TRUE(stop == end || (stop > end && text.mid(end, stop - end).trimmed().isEmpty()))
                << "from " << start << " to " << stop;
        }
    }
}

// Runs of punctuation and blanks far longer than the window the finder looks at a time:
// the moves land where the boundaries of the whole line say, read here from one finder
// over all of it.
TEST(Motion, LongRunsMoveAsTheWholeLinesBoundariesSay)
{
    // The parts end at 3, 3003, 3005, 5005, 6505, 6507, 7207, 7215 and 7815. Question mark,
    // exclamation mark and dots form one run of punctuation from 6505 to 7207, though the
    // characters differ.
    const QString text = QStringLiteral("ab ") + QString(3000, QLatin1Char('-')) + QStringLiteral("cd")
        + QString(2000, QLatin1Char(' ')) + QString(1500, QLatin1Char('x')) + QStringLiteral("?!")
        + QString(700, QLatin1Char('.')) + QStringLiteral(" ef 1.5 ") + QString(600, QLatin1Char('/'));
    LineStore store;
    store.appendLine(text);
    // One segment of the finder as a half-open range, with its kind: 'w' for a word, a blank for
    // white space, '-' for anything else. Together the pieces cover the line without gaps, which
    // the search in pieceAt relies on.
    struct Piece
    {
        qsizetype start;
        qsizetype end;
        char kind;
    };
    std::vector<Piece> pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    for (qsizetype at = 0; at < text.size();) {
        // The reasons belong to the finder's current position, so they have to be read before
        // toNextBoundary moves it on to the end of this piece.
        const bool word = finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
        const qsizetype next = finder.toNextBoundary();
        const QChar c = text[at];
        // The letter test adds pieces that the finder does not mark as the start of an item but
        // that begin with a letter or digit.
        pieces.push_back({ at, next, word || c.isLetterOrNumber() ? 'w' : c.isSpace() ? ' ' : '-' });
        at = next;
    }
    // Binary search for the first piece whose end lies beyond the column, which is the piece
    // holding it: column 2 skips the piece 0 to 2 and finds the blank after it. The column must be
    // below the text's length, or the index is one past the last piece.
    auto pieceAt = [&](qsizetype column) {
        return size_t(std::partition_point(pieces.begin(), pieces.end(), [&](const Piece& p) {
            return p.end <= column;
        }) - pieces.begin());
    };
    // The run of pieces of one kind around a piece; a word stands alone.
    auto run = [&](size_t i) {
        size_t first = i;
        size_t last = i;
        // Neighbours are compared by kind, so pieces of different punctuation marks merge. The
        // test for 'w' stops both loops at once for a word, which keeps two adjacent words apart.
        while (pieces[i].kind != 'w' && first > 0 && pieces[first - 1].kind == pieces[i].kind)
            --first;
        while (pieces[i].kind != 'w' && last + 1 < pieces.size() && pieces[last + 1].kind == pieces[i].kind)
            ++last;
        return std::make_pair(pieces[first].start, pieces[last].end);
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        // The ends of each run and a few pieces inside it.
        const bool end
            = i == 0 || i + 1 == pieces.size() || pieces[i - 1].kind != piece.kind || pieces[i + 1].kind != piece.kind;
        // Inside a run only pieces whose index is a multiple of 97 are checked. That still samples
        // a run of thousands of one-character pieces at many distances from its ends.
        if (!end && i % 97 != 0)
            continue;
        for (const qsizetype column : { piece.start, (piece.start + piece.end) / 2 }) {
            SCOPED_TRACE(column);
            const auto [runStart, runEnd] = run(i);
            // A click on a blank just after a word or punctuation is on those.
            const bool after = column > 0 && text[column].isSpace() && !text[column - 1].isSpace();
            // At column 2, the blank after "ab", the expected selection is 0 to 2. At a blank
            // further inside the long run the character before is also a blank, so the expected
            // selection is the whole run, 3005 to 5005.
            const auto [clickStart, clickEnd] = after ? run(pieceAt(column - 1)) : run(i);
            EXPECT_EQ(motion::wordAt(store, { 0, column }),
                std::make_pair(TextPosition { 0, clickStart }, TextPosition { 0, clickEnd }));
            // Ctrl+Right: past the run (a word's rest) and the blanks after it.
            qsizetype next = piece.kind == 'w' ? piece.end : runEnd;
            // From column 0 the word ends at 2 and the blank after it moves the target to 3. From
            // 3003 the word ends at 3005 and the 2000 blanks move it to 5005. The length check
            // guards the last run, after which there is no piece to look up.
            if (next < text.size() && pieces[pieceAt(next)].kind == ' ')
                next = run(pieceAt(next)).second;
            EXPECT_EQ(motion::nextWord(store, { 0, column }).column, next);
            // Ctrl+Left from the piece's end: back over the blanks, then the run before.
            qsizetype back = piece.end;
            // Pieces are not empty, so back is at least 1 here and back - 1 is a valid column.
            if (pieces[pieceAt(back - 1)].kind == ' ')
                back = run(pieceAt(back - 1)).first;
            // For the blank at column 2, back starts at 3, drops to 2 over the blank and then to
            // 0, the start of "ab". The check for zero covers a line that opens with blanks, where
            // no run is left to step over.
            if (back > 0)
                back = pieces[pieceAt(back - 1)].kind == 'w' ? pieces[pieceAt(back - 1)].start
                                                             : run(pieceAt(back - 1)).first;
            EXPECT_EQ(motion::previousWord(store, { 0, piece.end }).column, back);
        }
    }
}

TEST(Motion, EndsLinesAndBreaks)
{
    // An insertion point, the inserted text and the position just after it.
    struct End
    {
        TextPosition at;
        const char* text;
        TextPosition end;
    };
    for (const End& e : { End { { 2, 3 }, "", { 2, 3 } }, End { { 2, 3 }, "abc", { 2, 6 } },
             End { { 2, 3 }, "a\nbc", { 3, 2 } }, End { { 0, 5 }, "\n\n", { 2, 0 } } }) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(endOfInsert(e.at, QString::fromUtf8(e.text)), e.end);
    }
    LineStore store;
    fill(store, { "one", "two" });
    // A line's range takes in its break by ending at the start of the next line. The last line has
    // no break, so its range ends at its own end, column 3.
    EXPECT_EQ(motion::lineAt(store, 0), std::make_pair(TextPosition { 0, 0 }, TextPosition { 1, 0 }));
    EXPECT_EQ(motion::lineAt(store, 1), std::make_pair(TextPosition { 1, 0 }, TextPosition { 1, 3 }));
    // The pair \r\n must become one break, not two; a lone \r and the Unicode paragraph and line
    // separators become one each.
    EXPECT_EQ(LogDocument::normalizedBreaks(QStringLiteral("a\r\nb\rc\u2029d\u2028e\nf")),
        QStringLiteral("a\nb\nc\nd\ne\nf"));
}

// The one key table: what each key does in the view, and which keys type.
TEST(KeyTable, KeysAndWhatTheyDo)
{
    using keys::Action;
    constexpr auto none = Qt::NoModifier;
    constexpr auto shift = Qt::ShiftModifier;
    constexpr auto ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // A key press and what is expected of it. The text is what the event carries, such as a
    // control character for Ctrl with a letter, and select tells whether the movement extends the
    // selection. Action::None with typing false means that the view leaves the key alone.
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        Action action;
        bool select;
        bool typing;
    };
    const Case cases[] = {
        { Qt::Key_Right, none, "", Action::NextChar, false, false },
        { Qt::Key_Right, shift, "", Action::NextChar, true, false },
        { Qt::Key_Left, ctrl, "", Action::PreviousWord, false, false },
        { Qt::Key_Left, ctrlShift, "", Action::PreviousWord, true, false },
        { Qt::Key_Down, shift, "", Action::NextLine, true, false },
        { Qt::Key_Up, ctrl, "", Action::ScrollUp, false, false },
        { Qt::Key_Down, ctrl, "", Action::ScrollDown, false, false },
        { Qt::Key_PageDown, none, "", Action::NextPage, false, false },
        { Qt::Key_Home, none, "", Action::StartOfLine, false, false },
        { Qt::Key_End, ctrlShift, "", Action::EndOfText, true, false },
        { Qt::Key_A, ctrl, "\x01", Action::SelectAll, false, false },
        { Qt::Key_C, ctrl, "\x03", Action::Copy, false, false },
        { Qt::Key_X, ctrl, "\x18", Action::Cut, false, false },
        { Qt::Key_V, ctrl, "\x16", Action::Paste, false, false },
        { Qt::Key_Insert, shift, "", Action::Paste, false, false },
        { Qt::Key_Insert, ctrlShift, "", Action::PasteSelection, false, false },
        { Qt::Key_Z, ctrl, "\x1a", Action::Undo, false, false },
        { Qt::Key_Z, ctrlShift, "\x1a", Action::Redo, false, false },
        { Qt::Key_Y, ctrl, "\x19", Action::Redo, false, false },
        { Qt::Key_Backspace, none, "\b", Action::Backspace, false, false },
        { Qt::Key_Backspace, shift, "\b", Action::Backspace, false, false },
        { Qt::Key_Backspace, ctrl, "", Action::DeleteWordBefore, false, false },
        { Qt::Key_Delete, none, "", Action::Delete, false, false },
        { Qt::Key_Return, none, "\r", Action::NewLine, false, false },
        { Qt::Key_Enter, Qt::KeypadModifier, "\r", Action::NewLine, false, false },
        { Qt::Key_Return, shift, "\r", Action::NewLine, false, false },
        // The window's keys.
        { Qt::Key_Tab, none, "\t", Action::None, false, false },
        { Qt::Key_Escape, none, "\x1b", Action::None, false, false },
        { Qt::Key_F2, none, "", Action::None, false, false },
        // Typing: letters, AltGr (Ctrl+Alt on some desktops), joiners with Ctrl+Shift.
        { Qt::Key_A, none, "a", Action::None, false, true },
        { Qt::Key_A, shift, "A", Action::None, false, true },
        { Qt::Key_Q, ctrl | Qt::AltModifier, "@", Action::None, false, true },
        { Qt::Key_unknown, ctrlShift, "\u200D", Action::None, false, true },
        { Qt::Key_B, ctrl, "\x02", Action::None, false, false },
        { Qt::Key_A, Qt::MetaModifier, "a", Action::None, false, false },
        // Alt with a letter is the window's: a menu's access key.
        { Qt::Key_M, Qt::AltModifier, "m", Action::None, false, false },
        { Qt::Key_F, Qt::AltModifier | shift, "F", Action::None, false, false },
    };
    for (const Case& c : cases) {
        // The event is built by hand and passed straight to the lookup, so neither focus nor an
        // event loop plays a part.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString());
        const keys::Binding binding = keys::bindingOf(&event);
        EXPECT_EQ(binding.action, c.action);
        EXPECT_EQ(binding.select, c.select);
        // Checked for bound keys too: Return, Backspace and Ctrl with a letter carry text, yet
        // must not count as typing, or the same press would both act and insert.
        EXPECT_EQ(keys::isTyping(&event), c.typing);
    }
}

// The layout follows its document without a view: it tells which rows a change wrote
// and when the text's extent changed, and keeps the widest line and the caret's place
// true through entries, edits and undo.
TEST(LineLayout, FollowsItsDocument)
{
    // Declared before the layout, so it is destroyed after it.
    LogDocument document;
    LineLayout layout(document);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    layout.setFont(font);
    // The font is a fixed-pitch one, so widths and caret places can be given as a number of
    // letters and multiplied by this advance.
    const qreal letter = QFontMetricsF(font).horizontalAdvance(QLatin1Char('x'));
    std::vector<std::pair<qint64, qint64>> rows;
    bool sized = false;
    // A connection to a lambda without a context object calls it directly during the signal, so
    // the records are complete as soon as the edit returns.
    QObject::connect(&layout, &LineLayout::rowsChanged, [&](qint64 first, qint64 last) {
        rows.push_back({ first, last });
    });
    QObject::connect(&layout, &LineLayout::sizeChanged, [&] { sized = true; });
    // One edit and what must follow from it. In rows, a last row of -1 stands for everything from
    // the first row on, and a first row of -1 for no signal at all. Width and caretX are counted
    // in letters.
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::pair<qint64, qint64> rows;
        bool sized;
        qreal width;
        qreal caretX;
    };
    // Each step works on the text the one before it left. After the typing, row 0 is "axxbc", 5
    // letters, still below the 6 of "abcdef", so the size stays. The break then splits "abcdef"
    // into two threes and row 0 becomes the widest with 5; undo brings the 6 back, and removing
    // that line returns to 5.
    const Step steps[] = {
        { "an entry into the empty text fills its first row", [&] { document.appendEntry(QStringLiteral("abc")); },
            { 0, 0 }, true, 3, 3 },
        { "an entry of two lines", [&] { document.appendEntry(QStringLiteral("abcdef\nab")); }, { 1, 2 }, true, 6, 2 },
        { "typing in a row writes that row",
            [&] {
                document.replace({ 0, 1 }, { 0, 1 }, QStringLiteral("xx"));
            },
            { 0, 0 }, false, 6, 3 },
        { "a line break moves every row after it",
            [&] {
                document.replace({ 1, 3 }, { 1, 3 }, QStringLiteral("\n"));
            },
            { 1, -1 }, true, 5, 0 },
        { "the caret alone moves",
            [&] {
                document.setCaret({ 1, 2 });
            },
            { -1, -1 }, false, 5, 2 },
        { "undo joins the line again", [&] { document.undo(); }, { 1, -1 }, true, 6, 3 },
        { "the widest line goes",
            [&] {
                document.replace({ 1, 0 }, { 2, 0 }, QString());
            },
            { 1, -1 }, true, 5, 0 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before each step, so the comparison below also fails when one edit sends
        // rowsChanged twice.
        rows.clear();
        sized = false;
        step.act();
        // No row for a change of the caret alone.
        if (step.rows.first < 0)
            EXPECT_TRUE(rows.empty());
        else
            EXPECT_EQ(rows, (std::vector<std::pair<qint64, qint64>> { step.rows }));
        EXPECT_EQ(sized, step.sized);
        EXPECT_NEAR(layout.width(), step.width * letter, 0.5);
        EXPECT_NEAR(layout.caretX(), step.caretX * letter, 0.5);
    }
}

// x and columnAt are each other's inverse on every character boundary, for short lines,
// lines measured in pieces, and right-to-left lines; a point between two boundaries
// goes to the nearer one.
TEST(LineLayout, ColumnAtAndXRoundTrip)
{
    // Twenty numbered copies make a line of several hundred code units, with a surrogate pair in
    // each copy, so wide characters occur all along it.
    QString long_;
    for (int i = 0; i < 20; ++i)
        long_ += QStringLiteral("2026/12/16 09:51:05:004 size:%1 delta:3 é😀 ").arg(i);
    const QString texts[] = { QStringLiteral("alpha beta"), QStringLiteral("a😀b e\u0301f"), long_,
        QStringLiteral("שלום עולם"), thai, japanese };
    LogDocument document;
    // None of the texts holds a line break and the first entry fills the empty first row, so the
    // index of a text is its line number, as the counter below assumes.
    for (const QString& text : texts)
        document.appendEntry(text);
    LineLayout layout(document);
    layout.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout.setAlignWidth(2000);
    qint64 line = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(30).toStdString());
        const bool rightToLeft = text.isRightToLeft();
        // Only grapheme boundaries are collected, since the places inside a surrogate pair or
        // before an accent are not caret stops. The second text gives 0, 1, 3, 4, 5, 7 and 8. The
        // loop relies on nextGrapheme moving forward and ending exactly at the text's length.
        std::vector<qsizetype> columns = { 0 };
        while (columns.back() < text.size())
            columns.push_back(motion::nextGrapheme(text, columns.back()));
        for (size_t i = 0; i < columns.size(); ++i) {
            const qsizetype column = columns[i];
            const qreal x = layout.x({ line, column });
            ASSERT_EQ(layout.columnAt(line, x), column) << "column " << column << " at " << x;
            if (i + 1 == columns.size())
                continue;
            const qreal nextX = layout.x({ line, columns[i + 1] });
            // In a right-to-left line x falls as the column grows. Two equal places fail here too,
            // before the points between them are tried.
            ASSERT_TRUE(rightToLeft ? nextX < x : nextX > x) << "column " << column;
            // The signed difference serves both directions. With x at 10 and the next at 18, the
            // points are 12 and 16; with 100 and 92 they are 98 and 94. The first of each pair is
            // nearer to this column, the second to the next.
            EXPECT_EQ(layout.columnAt(line, x + (nextX - x) / 4), column);
            EXPECT_EQ(layout.columnAt(line, x + (nextX - x) * 3 / 4), columns[i + 1]);
        }
        // Before the start and past the end.
        const qreal start = layout.x({ line, 0 });
        const qreal end = layout.x({ line, text.size() });
        // Outside the text the column is clamped to the nearest end. For right-to-left text the
        // start is on the right, so the offsets change sign.
        EXPECT_EQ(layout.columnAt(line, start + (rightToLeft ? 50 : -50)), 0);
        EXPECT_EQ(layout.columnAt(line, end + (rightToLeft ? -50 : 5000)), text.size());
        ++line;
    }
}

} // namespace
