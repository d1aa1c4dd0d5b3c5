#pragma once

#include "app/logview/logdocument.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QStaticText>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPointF;

// Where each character of a document's lines sits and how a line is painted, in one
// font. It follows the document itself, so what it measured stays true: it forgets the
// lines a change wrote, keeps the width of the widest line and the caret's place, and
// tells which rows now show something else (rowsChanged) and when the text's extent
// changed (sizeChanged).
//
// A line of ordinary length is shaped once into a QStaticText and kept while it may be
// painted again; a long line is measured and painted in pieces, so that it is never laid
// out whole. A line with right-to-left text is laid out whole by QTextLayout: its caret
// places, clicks and selection follow the visual order, and a right-to-left line is
// aligned to the right of the alignment width. Plain left-to-right lines, which all of
// the log's own are, keep the cheap way.
class LineLayout final : public QObject
{
    Q_OBJECT
public:
    explicit LineLayout(const LogDocument& document, QObject* parent = nullptr);
    ~LineLayout() override;

    void setFont(const QFont& font);
    qreal lineHeight() const { return m_lineHeight; }
    // The width that right-to-left lines are aligned to the right of.
    void setAlignWidth(qreal width);

    // How far the text reaches sideways: its longest line (in characters) measured, and
    // every line painted so far, so that lines of wider letters count too.
    qreal width() const { return m_widest; }
    // The distance of a place's left edge from its line's start.
    qreal x(TextPosition at) const;
    // The same for the document's caret, kept until the text or the caret changes.
    qreal caretX() const;
    // The column whose left edge is nearest to x, on a character boundary.
    qsizetype columnAt(qint64 line, qreal x) const;
    // Paints the line with its start at `origin` (its top), only what falls inside
    // [0, width). A line found wider than the text's width is told after the paint.
    void draw(QPainter& painter, qint64 line, const QPointF& origin, qreal width);

    // Whether the line is laid out in visual order; then its selection is drawn with
    // it, in the colours given, and the caret moves visually.
    bool isBidi(qint64 line) const;
    void drawBidi(QPainter& painter, qint64 line, const QPointF& origin, qsizetype from, qsizetype to,
        const QColor& highlight, const QColor& highlightedText);
    // The column visually left or right of a place; the same column at the line's edge.
    qsizetype leftOf(TextPosition at) const;
    qsizetype rightOf(TextPosition at) const;

signals:
    // The rows from `first` to `last` show something else now; `last` -1: every row
    // from `first` on.
    void rowsChanged(qint64 first, qint64 last);
    // The text's width or its number of lines changed.
    void sizeChanged();

private:
    // A line's text, read from the document when first needed and then kept.
    class LineText
    {
    public:
        LineText(const LineStore& store, qint64 line)
            : m_store(store)
            , m_line(line)
        { }
        const QString& operator*();

    private:
        const LineStore& m_store;
        qint64 m_line;
        std::optional<QString> m_text;
    };
    struct Segments
    {
        qint64 line = -1;
        std::vector<qsizetype> starts;
        std::vector<qreal> x;
    };
    struct Bidi
    {
        // Null for a plain left-to-right line.
        std::shared_ptr<QTextLayout> layout;
        qreal offset = 0;
    };
    struct CaretX
    {
        quint64 revision = 0;
        quint64 generation = 0;
        TextPosition at { -1, 0 };
        qreal x = 0;
    };

    void follow(const LogDocument::Change& change);
    // Everything measured is forgotten: the font or the alignment changed.
    void invalidate();
    // What was measured of the rows from `first` to `last` (-1: to the end).
    void forget(qint64 first, qint64 last);
    void measureWidest(bool keepSeen);
    void noteWidth(qreal width);

    qreal xIn(qint64 line, LineText& text, qsizetype column) const;
    const Segments& segmentsOf(qint64 line, const QString& text) const;
    const Bidi& bidiOf(qint64 line, LineText& text) const;

    const LogDocument& m_document;
    QFont m_font;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_alignWidth = 0;
    // One more whenever every place measured may have moved.
    quint64 m_generation = 0;
    // What was measured, kept for the next time: measuring changes nothing else.
    QHash<qint64, QStaticText> m_shaped;
    mutable QHash<qint64, Bidi> m_bidi;
    mutable Segments m_segments[4];
    mutable int m_nextSegments = 0;
    mutable CaretX m_caretX;

    qreal m_widest = 0;
    qsizetype m_longestMeasured = 0;
    bool m_widerToTell = false;
};
