#include "motion.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace motion {

namespace {

// What a segment between two word boundaries holds: a word (letters, numbers and what
// joins them, as QTextBoundaryFinder says; an ideograph is a word of its own), blanks, or
// punctuation and symbols.
enum class Content { Blank, Word, Punctuation };

Content contentOf(const QString& text, const Segment& segment)
{
    if (segment.word)
        return Content::Word;
    const QChar c = text[segment.start];
    if (c.isSpace())
        return Content::Blank;
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && segment.start + 1 < text.size() && text[segment.start + 1].isLowSurrogate())
        code = QChar::surrogateToUcs4(c, text[segment.start + 1]);
    return QChar::isLetterOrNumber(code) || QChar::isMark(code) ? Content::Word : Content::Punctuation;
}

// A boundary this close to the cut end of a finder's window may be the cut's own: the
// rules look a few characters ahead and behind.
constexpr qsizetype windowEdge = 8;

// Where the run of segments holding `content` that starts at the boundary `start` ends. One
// finder looks at a window of the line at a time, the next window begins at the last
// boundary the finder could be trusted with, and it widens only while a single segment
// fills it: the cost follows the length of the run, however long the line.
qsizetype runEnd(const QString& text, qsizetype start, Content content)
{
    const qsizetype size = text.size();
    for (qsizetype reach = 256; start < size;) {
        const qsizetype to = std::min(size, start + reach);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + start, to - start);
        const qsizetype trusted = to == size ? to - start : to - start - windowEdge;
        qsizetype from = 0;
        for (;;) {
            const bool word = finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
            const qsizetype next = finder.toNextBoundary();
            if (next < 0 || next > trusted)
                break;
            if (contentOf(text, { start + from, start + next, word }) != content)
                return start + from;
            from = next;
        }
        if (from == 0)
            reach *= 4;
        start += from;
    }
    return size;
}

// Where the run of segments holding `content` that ends at the boundary `end` starts; as
// runEnd, backwards.
qsizetype runStart(const QString& text, qsizetype end, Content content)
{
    for (qsizetype reach = 256; end > 0;) {
        const qsizetype from = std::max<qsizetype>(0, end - reach);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + from, end - from);
        const qsizetype trusted = from == 0 ? 0 : windowEdge;
        finder.toEnd();
        qsizetype to = end - from;
        for (;;) {
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous < trusted)
                break;
            const bool word = finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
            if (contentOf(text, { from + previous, from + to, word }) != content)
                return from + to;
            to = previous;
        }
        if (to == end - from)
            reach *= 4;
        end = from + to;
    }
    return 0;
}

} // namespace

qsizetype nextGrapheme(const QString& text, qsizetype column)
{
    const qsizetype length = std::min<qsizetype>(32, text.size() - column);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + column, length);
    const qsizetype next = finder.toNextBoundary();
    return column + (next > 0 ? next : length);
}

qsizetype previousGrapheme(const QString& text, qsizetype column)
{
    const qsizetype start = std::max<qsizetype>(0, column - 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + start, column - start);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous >= 0 ? start + previous : start;
}

TextPosition nextCharacter(const LineStore& store, TextPosition at)
{
    const QString text = store.line(at.line);
    if (at.column < text.size())
        return { at.line, nextGrapheme(text, at.column) };
    return at.line + 1 < store.lineCount() ? TextPosition { at.line + 1, 0 } : at;
}

TextPosition previousCharacter(const LineStore& store, TextPosition at, bool codePoint)
{
    if (at.column == 0)
        return at.line > 0 ? TextPosition { at.line - 1, store.lineLength(at.line - 1) } : at;
    const QString text = store.line(at.line);
    if (!codePoint)
        return { at.line, previousGrapheme(text, at.column) };
    const qsizetype back = at.column >= 2 && text[at.column - 1].isLowSurrogate() ? 2 : 1;
    return { at.line, at.column - back };
}

// The finder looks at a window around the column, widened while a boundary it finds is
// only the window's edge: a line may be very long, and words are short.
Segment wordSegment(const QString& text, qsizetype column)
{
    const qsizetype size = text.size();
    if (column >= size)
        return { size, size, false };
    for (qsizetype reach = 256;; reach *= 4) {
        const qsizetype from = std::max<qsizetype>(0, column - reach);
        const qsizetype to = std::min(size, column + reach + 1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + from, to - from);
        finder.setPosition(column - from);
        const qsizetype start = finder.isAtBoundary() ? column - from : finder.toPreviousBoundary();
        finder.setPosition(column - from);
        const qsizetype end = finder.toNextBoundary();
        if ((start <= 0 && from > 0) || ((end < 0 || end >= to - from) && to < size))
            continue;
        finder.setPosition(start);
        const bool word = finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
        return { from + std::max<qsizetype>(start, 0), end < 0 ? to : from + end, word };
    }
}

// Past the rest of this word (or run of punctuation) and the blanks after it.
TextPosition nextWord(const LineStore& store, TextPosition at)
{
    const QString text = store.line(at.line);
    if (at.column >= text.size())
        return nextCharacter(store, at);
    const Segment segment = wordSegment(text, at.column);
    const Content first = contentOf(text, segment);
    // One word at a time (Thai and Japanese write words without blanks between them),
    // punctuation as a run.
    qsizetype c = first == Content::Punctuation ? runEnd(text, segment.end, Content::Punctuation) : segment.end;
    if (c < text.size() && text[c].isSpace())
        c = runEnd(text, c, Content::Blank);
    return { at.line, c };
}

// Back over blanks, then to the start of the word (or run of punctuation) before them.
TextPosition previousWord(const LineStore& store, TextPosition at)
{
    if (at.column == 0)
        return previousCharacter(store, at, false);
    const QString text = store.line(at.line);
    qsizetype c = std::min(at.column, text.size());
    if (text[c - 1].isSpace())
        c = runStart(text, wordSegment(text, c - 1).end, Content::Blank);
    if (c == 0)
        return { at.line, 0 };
    const Segment segment = wordSegment(text, c - 1);
    if (contentOf(text, segment) == Content::Punctuation)
        return { at.line, runStart(text, segment.end, Content::Punctuation) };
    return { at.line, segment.start };
}

// The word under the place; blanks and punctuation as runs.
std::pair<TextPosition, TextPosition> wordAt(const LineStore& store, TextPosition at)
{
    const QString text = store.line(at.line);
    if (text.isEmpty())
        return { at, at };
    qsizetype c = std::min(at.column, text.size() - 1);
    // A click just after a word's last letter is still on that word.
    if (c > 0 && text[c].isSpace() && !text[c - 1].isSpace())
        --c;
    const Segment segment = wordSegment(text, c);
    const Content content = contentOf(text, segment);
    if (content == Content::Word)
        return { { at.line, segment.start }, { at.line, segment.end } };
    return { { at.line, runStart(text, segment.end, content) }, { at.line, runEnd(text, segment.start, content) } };
}

std::pair<TextPosition, TextPosition> lineAt(const LineStore& store, qint64 line)
{
    const TextPosition end
        = line + 1 < store.lineCount() ? TextPosition { line + 1, 0 } : TextPosition { line, store.lineLength(line) };
    return { { line, 0 }, end };
}

} // namespace motion
