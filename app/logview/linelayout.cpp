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

bool isBoundary(const QString& text, qsizetype column)
{
    return column <= 0 || column >= text.size() || !text[column].isLowSurrogate();
}

// Any character that is written right to left, or that changes the direction.
bool hasRightToLeft(const QString& text)
{
    for (const QChar c : text) {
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

void LineLayout::setAlignWidth(qreal width)
{
    if (width == m_alignWidth)
        return;
    m_alignWidth = width;
    m_bidi.clear();
    invalidate();
}

const LineLayout::Bidi& LineLayout::bidiOf(qint64 line, const QString& text)
{
    auto it = m_bidi.find(line);
    if (it != m_bidi.end() && it->generation == m_generation)
        return *it;
    if (m_bidi.size() >= shapedKept)
        m_bidi.clear();
    Bidi bidi { m_generation, nullptr, 0 };
    if (hasRightToLeft(text)) {
        bidi.layout = std::make_shared<QTextLayout>(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        bidi.layout->setTextOption(option);
        bidi.layout->beginLayout();
        QTextLine textLine = bidi.layout->createLine();
        textLine.setLineWidth(1e6);
        textLine.setPosition(QPointF(0, 0));
        bidi.layout->endLayout();
        if (text.isRightToLeft())
            bidi.offset = std::max<qreal>(0, m_alignWidth - textLine.naturalTextWidth());
    }
    return *m_bidi.insert(line, bidi);
}

qreal LineLayout::width(qint64 line, const QString& text)
{
    if (const Bidi& bidi = bidiOf(line, text); bidi.layout)
        return bidi.offset + bidi.layout->lineAt(0).naturalTextWidth();
    return x(line, text, text.size());
}

bool LineLayout::isBidi(qint64 line, const QString& text) { return bidiOf(line, text).layout != nullptr; }

void LineLayout::drawBidi(QPainter& painter, qint64 line, const QString& text, const QPointF& origin, qsizetype from,
    qsizetype to, const QColor& highlight, const QColor& highlightedText)
{
    const Bidi& bidi = bidiOf(line, text);
    QList<QTextLayout::FormatRange> selections;
    if (from < to) {
        QTextCharFormat format;
        format.setBackground(highlight);
        format.setForeground(highlightedText);
        selections.append({ int(from), int(to - from), format });
    }
    bidi.layout->draw(&painter, origin + QPointF(bidi.offset, 0), selections);
}

qsizetype LineLayout::leftOf(qint64 line, const QString& text, qsizetype column)
{
    const Bidi& bidi = bidiOf(line, text);
    if (!bidi.layout)
        return column > 0 ? motion::previousGrapheme(text, column) : column;
    return bidi.layout->leftCursorPosition(int(column));
}

qsizetype LineLayout::rightOf(qint64 line, const QString& text, qsizetype column)
{
    const Bidi& bidi = bidiOf(line, text);
    if (!bidi.layout)
        return column < text.size() ? motion::nextGrapheme(text, column) : column;
    return bidi.layout->rightCursorPosition(int(column));
}

LineLayout::LineLayout(const QFont& font) { setFont(font); }

void LineLayout::setFont(const QFont& font)
{
    m_font = font;
    const QFontMetricsF metrics(font);
    m_lineHeight = std::ceil(metrics.height());
    m_ascent = metrics.ascent();
    invalidate();
}

const LineLayout::Segments& LineLayout::segmentsOf(qint64 line, const QString& text)
{
    for (const Segments& s : m_segments) {
        if (s.line == line && s.generation == m_generation)
            return s;
    }
    Segments& s = m_segments[m_nextSegments];
    m_nextSegments = (m_nextSegments + 1) % int(std::size(m_segments));
    s.line = line;
    s.generation = m_generation;
    s.starts.clear();
    s.x.clear();
    const QFontMetricsF metrics(m_font);
    qreal x = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(start + segmentSize, text.size());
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

qreal LineLayout::x(qint64 line, const QString& text, qsizetype column)
{
    const QFontMetricsF metrics(m_font);
    column = std::clamp<qsizetype>(column, 0, text.size());
    if (const Bidi& bidi = bidiOf(line, text); bidi.layout)
        return bidi.offset + bidi.layout->lineAt(0).cursorToX(int(column));
    if (text.size() <= segmentSize)
        return metrics.horizontalAdvance(text.left(column));
    const Segments& s = segmentsOf(line, text);
    const size_t i = size_t(std::upper_bound(s.starts.begin(), s.starts.end() - 1, column) - s.starts.begin()) - 1;
    return s.x[i] + metrics.horizontalAdvance(text.mid(s.starts[i], column - s.starts[i]));
}

qsizetype LineLayout::columnAt(qint64 line, const QString& text, qreal x)
{
    if (text.isEmpty())
        return 0;
    if (const Bidi& bidi = bidiOf(line, text); bidi.layout)
        return bidi.layout->lineAt(0).xToCursor(x - bidi.offset, QTextLine::CursorBetweenCharacters);
    if (x <= 0)
        return 0;
    const QFontMetricsF metrics(m_font);
    qsizetype low = 0;
    qsizetype high = text.size();
    qreal base = 0;
    if (text.size() > segmentSize) {
        const Segments& s = segmentsOf(line, text);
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
        const qsizetype middle = (low + high + 1) / 2;
        if (xOf(middle) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    qsizetype left = low;
    if (left > 0 && left < text.size())
        left = motion::previousGrapheme(text, motion::nextGrapheme(text, left));
    if (left >= text.size())
        return text.size();
    const qsizetype right = motion::nextGrapheme(text, left);
    return x - xOf(left) <= xOf(right) - x ? left : right;
}

const QStaticText& LineLayout::shaped(qint64 line, const QString& text)
{
    auto it = m_shaped.find(line);
    if (it == m_shaped.end() || it->generation != m_generation) {
        if (m_shaped.size() >= shapedKept)
            m_shaped.clear();
        QStaticText shapedText(text);
        shapedText.setTextFormat(Qt::PlainText);
        shapedText.prepare(QTransform(), m_font);
        it = m_shaped.insert(line, { m_generation, shapedText });
    }
    return it->text;
}

qreal LineLayout::draw(QPainter& painter, qint64 line, const QString& text, const QPointF& origin, qreal width)
{
    if (const Bidi& bidi = bidiOf(line, text); bidi.layout) {
        bidi.layout->draw(&painter, origin + QPointF(bidi.offset, 0));
        return bidi.offset + bidi.layout->lineAt(0).naturalTextWidth();
    }
    if (text.size() <= segmentSize) {
        const QStaticText& shapedText = shaped(line, text);
        painter.drawStaticText(origin, shapedText);
        return shapedText.size().width();
    }
    // Only the pieces of a long line that fall inside the view.
    const Segments& s = segmentsOf(line, text);
    for (size_t i = 0; i + 1 < s.starts.size(); ++i) {
        if (origin.x() + s.x[i + 1] < 0)
            continue;
        if (origin.x() + s.x[i] > width)
            break;
        painter.drawText(
            QPointF(origin.x() + s.x[i], origin.y() + m_ascent), text.mid(s.starts[i], s.starts[i + 1] - s.starts[i]));
    }
    return s.x.back();
}
