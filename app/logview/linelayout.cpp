/*
 * Measures and paints the lines of a LogDocument, reading a line's text only when no cache can
 * answer. bidiOf() sorts the lines first: one with right-to-left text gets a whole QTextLayout,
 * the others go by font metrics, in pieces when long. Places, clicks and painting all branch on
 * that result. Document changes arrive in follow(), which drops the stale rows, measures the width
 * again and then emits the signals; a new font or alignment width takes a similar path. The caches
 * are keyed by line number, so they must be forgotten before anything is measured again.
 */
#include "linelayout.h"

#include "app/logview/motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace {

// Lines longer than this are measured and painted in pieces of this many code units.
constexpr qsizetype segmentSize = 256;
// Shaped lines kept: some screens full.
constexpr qsizetype shapedKept = 256;
// A change of up to this many rows forgets them one by one; a larger one looks through
// all that is kept.
constexpr qint64 fewRows = 16;

// False only between the two halves of a surrogate pair; both ends of the text count as
// boundaries.
bool isBoundary(const QString& text, qsizetype column)
{
    return column <= 0 || column >= text.size() || !text[column].isLowSurrogate();
}

// Any character that is written right to left, or that changes the direction.
bool hasRightToLeft(const QString& text)
{
    for (const QChar c : text) {
        // A cheap way out for Latin, Greek and Cyrillic text, which then needs no lookup of its
        // direction.
        if (c.unicode() < 0x0590)
            continue;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

// Reads the store at the first use only, so a caller whose answer is already cached never fetches
// the text. The reference lives as long as this object.
const QString& LineLayout::LineText::operator*()
{
    if (!m_text)
        m_text = m_store.line(m_line);
    return *m_text;
}

// Keeps a reference, so the document must outlive the layout. setFont() measures the longest line
// at once, so the document must be ready to be read here.
LineLayout::LineLayout(const LogDocument& document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
    connect(&document, &LogDocument::changed, this, &LineLayout::follow);
    setFont(QFont());
}

LineLayout::~LineLayout() = default;

void LineLayout::follow(const LogDocument::Change& change)
{
    if (!change.textChanged())
        return;
    // The rows after the change moved when lines came or went before them; rows past
    // the end are blank when lines went.
    const bool tailMoved
        = change.linesAdded < 0 || (change.linesAdded > 0 && change.lastLine + 1 < m_document.lineCount());
    // With 101 lines after an entry at row 100, 100 + 1 < 101 is false and `last` stays 100. The
    // same insertion among 500 lines moves the tail and gives -1.
    const qint64 last = tailMoved ? -1 : change.lastLine;
    forget(change.firstLine, last);
    const qreal widest = m_widest;
    if (change.cause == LogDocument::Change::Cause::Entry) {
        // An entry only adds lines at the end: every width measured still holds.
        if (m_document.store().longestLineLength() > m_longestMeasured)
            measureWidest(true);
    } else {
        // An edit may have shortened the widest line, so widths seen while painting are dropped
        // too; later paints find them again.
        measureWidest(false);
    }
    if (m_widest != widest || change.linesAdded != 0)
        emit sizeChanged();
    emit rowsChanged(change.firstLine, last);
}

// The caret's place is not cleared here: the new generation makes caretX() measure it again.
void LineLayout::invalidate()
{
    m_shaped.clear();
    m_bidi.clear();
    for (Segments& s : m_segments)
        s.line = -1;
    ++m_generation;
}

void LineLayout::forget(qint64 first, qint64 last)
{
    auto gone = [first, last](qint64 line) { return line >= first && (last < 0 || line <= last); };
    // Rows 10 to 25 differ by 15 and are removed one by one; rows 10 to 26 differ by 16 and take
    // the sweep through the caches.
    if (last >= 0 && last - first < fewRows) {
        for (qint64 line = first; line <= last; ++line) {
            m_shaped.remove(line);
            m_bidi.remove(line);
        }
    } else {
        m_shaped.removeIf([&](QHash<qint64, QStaticText>::iterator it) { return gone(it.key()); });
        m_bidi.removeIf([&](QHash<qint64, Bidi>::iterator it) { return gone(it.key()); });
    }
    for (Segments& s : m_segments) {
        if (gone(s.line))
            s.line = -1;
    }
}

void LineLayout::setFont(const QFont& font)
{
    m_font = font;
    const QFontMetricsF metrics(font);
    m_lineHeight = std::ceil(metrics.height());
    m_ascent = metrics.ascent();
    // Must come before measuring, or the longest line would be measured from pieces and layouts in
    // the old font.
    invalidate();
    measureWidest(false);
    emit sizeChanged();
    emit rowsChanged(0, -1);
}

void LineLayout::setAlignWidth(qreal width)
{
    if (width == m_alignWidth)
        return;
    m_alignWidth = width;
    // Only right-to-left lines stand where the alignment puts them; they reach as far as
    // its width.
    m_bidi.clear();
    ++m_generation;
    const qreal widest = m_widest;
    measureWidest(false);
    if (m_widest != widest)
        emit sizeChanged();
    emit rowsChanged(0, -1);
}

// The sideways extent: the longest line (in characters) measured, and, if said, what
// was seen of every line measured while painted.
void LineLayout::measureWidest(bool keepSeen)
{
    const LineStore& store = m_document.store();
    const qint64 longest = store.longestLine();
    m_longestMeasured = store.longestLineLength();
    LineText text(store, longest);
    // The longest line by characters need not be the widest on screen, which is why `keepSeen` can
    // hold on to a larger width.
    const Bidi& bidi = bidiOf(longest, text);
    const qreal width
        = bidi.layout ? bidi.offset + bidi.layout->lineAt(0).naturalTextWidth() : xIn(longest, text, m_longestMeasured);
    m_widest = keepSeen ? std::max(m_widest, width) : width;
}

// The width grows at once, but the signal waits for the event loop, and the flag folds several
// finds into one. Lines of 900 and 950 in one paint over a width of 800 give one signal, with
// width() at 950.
void LineLayout::noteWidth(qreal width)
{
    if (width <= m_widest)
        return;
    m_widest = width;
    // Found while painting: told after the paint, when the scroll bars may change.
    if (m_widerToTell)
        return;
    m_widerToTell = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a wider line found by a receiver is told in its
            // turn.
            m_widerToTell = false;
            emit sizeChanged();
        },
        Qt::QueuedConnection);
}

// Plain lines are kept as well, with a null layout, so their text is searched only once. The
// reference points into the hash: use it before asking for another line, which may clear or rehash
// it.
const LineLayout::Bidi& LineLayout::bidiOf(qint64 line, LineText& text) const
{
    const auto it = m_bidi.constFind(line);
    if (it != m_bidi.constEnd())
        return *it;
    if (m_bidi.size() >= shapedKept)
        m_bidi.clear();
    Bidi bidi;
    const QString& t = *text;
    if (hasRightToLeft(t)) {
        bidi.layout = std::make_shared<QTextLayout>(t, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(t.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        // Without AlignAbsolute, Qt would mirror the alignment of right-to-left text and push it
        // to the far end of the line's huge width. The offset below does the aligning instead.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        bidi.layout->setTextOption(option);
        bidi.layout->beginLayout();
        QTextLine textLine = bidi.layout->createLine();
        textLine.setLineWidth(1e6);
        textLine.setPosition(QPointF(0, 0));
        bidi.layout->endLayout();
        if (t.isRightToLeft())
            bidi.offset = std::max<qreal>(0, m_alignWidth - textLine.naturalTextWidth());
    }
    return *m_bidi.insert(line, bidi);
}

bool LineLayout::isBidi(qint64 line) const
{
    LineText text(m_document.store(), line);
    return bidiOf(line, text).layout != nullptr;
}

// Only for lines where isBidi() is true: the layout is used without a test. An empty range, `from`
// equal to `to`, paints no selection.
void LineLayout::drawBidi(QPainter& painter, qint64 line, const QPointF& origin, qsizetype from, qsizetype to,
    const QColor& highlight, const QColor& highlightedText)
{
    LineText text(m_document.store(), line);
    const Bidi& bidi = bidiOf(line, text);
    QList<QTextLayout::FormatRange> selections;
    if (from < to) {
        QTextCharFormat format;
        format.setBackground(highlight);
        format.setForeground(highlightedText);
        selections.append({ int(from), int(to - from), format });
    }
    bidi.layout->draw(&painter, origin + QPointF(bidi.offset, 0), selections);
    noteWidth(bidi.offset + bidi.layout->lineAt(0).naturalTextWidth());
}

qsizetype LineLayout::leftOf(TextPosition at) const
{
    LineText text(m_document.store(), at.line);
    const Bidi& bidi = bidiOf(at.line, text);
    if (!bidi.layout)
        return at.column > 0 ? motion::previousGrapheme(*text, at.column) : at.column;
    return bidi.layout->leftCursorPosition(int(at.column));
}

qsizetype LineLayout::rightOf(TextPosition at) const
{
    LineText text(m_document.store(), at.line);
    const Bidi& bidi = bidiOf(at.line, text);
    if (!bidi.layout)
        return at.column < (*text).size() ? motion::nextGrapheme(*text, at.column) : at.column;
    return bidi.layout->rightCursorPosition(int(at.column));
}

// Four lines are kept and replaced in turn, so the reference holds only until its slot is used
// again. A line of 600 plain letters gives starts 0, 256, 512 and 600; the closing entry lets
// piece i end at entry i + 1.
const LineLayout::Segments& LineLayout::segmentsOf(qint64 line, const QString& text) const
{
    for (const Segments& s : m_segments) {
        if (s.line == line)
            return s;
    }
    Segments& s = m_segments[m_nextSegments];
    m_nextSegments = (m_nextSegments + 1) % int(std::size(m_segments));
    s.line = line;
    s.starts.clear();
    s.x.clear();
    const QFontMetricsF metrics(m_font);
    qreal x = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(start + segmentSize, text.size());
        // A piece grows by one code unit rather than cut a surrogate pair in two.
        while (!isBoundary(text, end))
            ++end;
        s.starts.push_back(start);
        s.x.push_back(x);
        x += metrics.horizontalAdvance(text.mid(start, end - start));
        start = end;
    }
    s.starts.push_back(text.size());
    s.x.push_back(x);
    return s;
}

qreal LineLayout::x(TextPosition at) const
{
    LineText text(m_document.store(), at.line);
    return xIn(at.line, text, at.column);
}

qreal LineLayout::caretX() const
{
    const TextPosition caret = m_document.caret();
    // Three things can move the caret's x: its position, the text (revision), and the font or
    // alignment (generation).
    if (m_caretX.at != caret || m_caretX.revision != m_document.revision() || m_caretX.generation != m_generation)
        m_caretX = { m_document.revision(), m_generation, caret, x(caret) };
    return m_caretX.x;
}

qreal LineLayout::xIn(qint64 line, LineText& text, qsizetype column) const
{
    const Bidi& bidi = bidiOf(line, text);
    const QString& t = *text;
    column = std::clamp<qsizetype>(column, 0, t.size());
    if (bidi.layout)
        return bidi.offset + bidi.layout->lineAt(0).cursorToX(int(column));
    const QFontMetricsF metrics(m_font);
    if (t.size() <= segmentSize)
        return metrics.horizontalAdvance(t.left(column));
    const Segments& s = segmentsOf(line, t);
    // The closing entry is left out of the search, so the end of the text falls in the last piece.
    // For starts 0, 256, 512, 600, column 300 finds 512 and steps back to piece 1, leaving 44
    // units to measure; column 600 gives piece 2.
    const size_t i = size_t(std::upper_bound(s.starts.begin(), s.starts.end() - 1, column) - s.starts.begin()) - 1;
    return s.x[i] + metrics.horizontalAdvance(t.mid(s.starts[i], column - s.starts[i]));
}

qsizetype LineLayout::columnAt(qint64 line, qreal x) const
{
    LineText lineText(m_document.store(), line);
    const QString& text = *lineText;
    if (text.isEmpty())
        return 0;
    if (const Bidi& bidi = bidiOf(line, lineText); bidi.layout)
        return bidi.layout->lineAt(0).xToCursor(x - bidi.offset, QTextLine::CursorBetweenCharacters);
    if (x <= 0)
        return 0;
    const QFontMetricsF metrics(m_font);
    qsizetype low = 0;
    qsizetype high = text.size();
    qreal base = 0;
    if (text.size() > segmentSize) {
        const Segments& s = segmentsOf(line, text);
        // Beyond this test x lies before the closing entry, so starts[i + 1] below exists.
        if (x >= s.x.back())
            return text.size();
        const size_t i = size_t(std::upper_bound(s.x.begin(), s.x.end(), x) - s.x.begin()) - 1;
        low = s.starts[i];
        high = s.starts[i + 1];
        base = s.x[i];
    }
    const qsizetype segmentStart = low;
    auto xOf = [&](qsizetype c) { return base + metrics.horizontalAdvance(text.mid(segmentStart, c - segmentStart)); };
    // The last column at or left of x.
    while (low < high) {
        // Rounded up so that the search ends: with low 4 and high 5, rounding down would try 4 for
        // ever.
        const qsizetype middle = (low + high + 1) / 2;
        if (xOf(middle) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    // The search can stop inside a character made of several code units; a step forward and one
    // back lead to its start.
    qsizetype left = low;
    if (left > 0 && left < text.size())
        left = motion::previousGrapheme(text, motion::nextGrapheme(text, left));
    if (left >= text.size())
        return text.size();
    const qsizetype right = motion::nextGrapheme(text, left);
    // Between edges at 40 and 50, x = 45 is a tie and goes left, 46 goes right.
    return x - xOf(left) <= xOf(right) - x ? left : right;
}

// Does not set the painter's font: the caller must have set the one given to setFont(), or the
// glyphs will not sit where they were measured.
void LineLayout::draw(QPainter& painter, qint64 line, const QPointF& origin, qreal width)
{
    LineText text(m_document.store(), line);
    if (const Bidi& bidi = bidiOf(line, text); bidi.layout) {
        bidi.layout->draw(&painter, origin + QPointF(bidi.offset, 0));
        noteWidth(bidi.offset + bidi.layout->lineAt(0).naturalTextWidth());
        return;
    }
    // Long lines are never put in here, so they miss on each paint and go by their pieces.
    auto it = m_shaped.constFind(line);
    if (it == m_shaped.constEnd()) {
        const QString& t = *text;
        if (t.size() > segmentSize) {
            // Only the pieces of a long line that fall inside the view.
            const Segments& s = segmentsOf(line, t);
            for (size_t i = 0; i + 1 < s.starts.size(); ++i) {
                if (origin.x() + s.x[i + 1] < 0)
                    continue;
                if (origin.x() + s.x[i] > width)
                    break;
                // drawText() takes the baseline, drawStaticText() below the top, hence the ascent
                // here only.
                painter.drawText(QPointF(origin.x() + s.x[i], origin.y() + m_ascent),
                    t.mid(s.starts[i], s.starts[i + 1] - s.starts[i]));
            }
            // The full width counts, though only some pieces were painted.
            noteWidth(s.x.back());
            return;
        }
        if (m_shaped.size() >= shapedKept)
            m_shaped.clear();
        QStaticText shaped(t);
        shaped.setTextFormat(Qt::PlainText);
        shaped.prepare(QTransform(), m_font);
        it = m_shaped.insert(line, shaped);
    }
    painter.drawStaticText(origin, *it);
    noteWidth(it->size().width());
}
