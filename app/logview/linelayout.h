#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;
class QPointF;

// Where each character of a line sits and how the line is painted, in one font. A line
// of ordinary length is shaped once into a QStaticText and kept while it may be painted
// again; a long line is measured and painted in pieces, so that it is never laid out
// whole. Lines are named by their number; invalidate() forgets all after the text or
// the font changed.
//
// A line with right-to-left text is laid out whole by QTextLayout: its caret places,
// clicks and selection follow the visual order, and a right-to-left line is aligned to
// the right edge. Plain left-to-right lines, which all of the log's own are, keep the
// cheap way.
class LineLayout final
{
public:
    explicit LineLayout(const QFont& font = QFont());

    void setFont(const QFont& font);
    const QFont& font() const { return m_font; }
    qreal lineHeight() const { return m_lineHeight; }
    qreal ascent() const { return m_ascent; }

    void invalidate() { ++m_generation; }
    // The width that right-to-left lines are aligned to the right of.
    void setAlignWidth(qreal width);
    // Changes whenever what was measured may no longer hold.
    quint64 generation() const { return m_generation; }

    // The distance of the column's left edge from the line's start.
    qreal x(qint64 line, const QString& text, qsizetype column);
    // How far the line reaches from the left.
    qreal width(qint64 line, const QString& text);
    // The column whose left edge is nearest to x, on a character boundary.
    qsizetype columnAt(qint64 line, const QString& text, qreal x);
    // Paints the line with its start at `origin` (its top), only what falls inside
    // [0, width); returns the line's width.
    qreal draw(QPainter& painter, qint64 line, const QString& text, const QPointF& origin, qreal width);

    // Whether the line is laid out in visual order; then its selection is drawn with
    // it, in the colours given, and the caret moves visually.
    bool isBidi(qint64 line, const QString& text);
    void drawBidi(QPainter& painter, qint64 line, const QString& text, const QPointF& origin, qsizetype from,
        qsizetype to, const QColor& highlight, const QColor& highlightedText);
    // The column visually left or right of the column; the same column at the edge.
    qsizetype leftOf(qint64 line, const QString& text, qsizetype column);
    qsizetype rightOf(qint64 line, const QString& text, qsizetype column);

private:
    struct Segments
    {
        qint64 line = -1;
        quint64 generation = 0;
        std::vector<qsizetype> starts;
        std::vector<qreal> x;
    };
    struct Shaped
    {
        quint64 generation;
        QStaticText text;
    };
    const Segments& segmentsOf(qint64 line, const QString& text);
    const QStaticText& shaped(qint64 line, const QString& text);
    struct Bidi
    {
        quint64 generation = 0;
        // Null for a plain left-to-right line.
        std::shared_ptr<QTextLayout> layout;
        qreal offset = 0;
    };
    const Bidi& bidiOf(qint64 line, const QString& text);
    QHash<qint64, Bidi> m_bidi;
    qreal m_alignWidth = 0;

    QFont m_font;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    quint64 m_generation = 0;
    QHash<qint64, Shaped> m_shaped;
    Segments m_segments[4];
    int m_nextSegments = 0;
};
