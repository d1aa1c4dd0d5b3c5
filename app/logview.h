#pragma once

#include "linestore.h"
#include "undohistory.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPointF>
#include <QStaticText>

#include <vector>

class QMenu;

// The status log view: editable plain text without line wrap, built to hold months of
// log lines at a small cost each. Its text lives in a LineStore; only the lines in
// sight are painted, and of a very long line only the part in sight is laid out.
class LogView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // A log entry: a new last line; the caret moves to the end and the line comes into
    // view, whatever the user is doing. Not part of the undo history.
    void appendLine(const QString& line);
    QString toPlainText();
    qint64 lineCount() const { return m_store.lineCount(); }

    TextPosition caret() const { return m_caret; }
    TextPosition anchor() const { return m_anchor; }
    void setCaret(TextPosition position, bool keepAnchor = false);
    bool hasSelection() const { return m_caret != m_anchor; }
    QString selectedText();
    void selectAll();

    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    bool isUndoAvailable() const { return m_history.canUndo(); }
    bool isRedoAvailable() const { return m_history.canRedo(); }
    // The memory the undo history keeps, and its bound.
    qint64 undoMemory() const { return m_history.memory(); }
    void setUndoLimit(qint64 bytes) { m_history.setLimit(bytes); }

    // Undo, Redo, Cut, Copy, Paste, Delete and Select All, as other text fields offer.
    QMenu* createStandardContextMenu();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    using EditKind = UndoHistory::Kind;
    enum class Unit { Character, Word, Line };
    // Per-segment x offsets of a long line, so that it is never laid out whole.
    struct Segments
    {
        qint64 line = -1;
        quint64 generation = 0;
        std::vector<qsizetype> starts;
        std::vector<qreal> x;
    };

    void replaceSelection(const QString& text, EditKind kind);
    void apply(TextPosition from, TextPosition to, const QString& text, EditKind kind);
    void edited();
    bool handleMovement(QKeyEvent* event);
    bool handleEditing(QKeyEvent* event);
    void moveCaret(TextPosition position, bool extend);
    TextPosition verticalMove(qint64 lines);

    TextPosition nextCharacter(TextPosition at);
    TextPosition previousCharacter(TextPosition at, bool codePoint);
    TextPosition nextWord(TextPosition at);
    TextPosition previousWord(TextPosition at);
    std::pair<TextPosition, TextPosition> wordAt(TextPosition at);
    std::pair<TextPosition, TextPosition> lineAt(qint64 line);

    qreal columnX(qint64 line, const QString& text, qsizetype column);
    qsizetype columnAt(qint64 line, const QString& text, qreal x);
    const Segments& segmentsOf(qint64 line, const QString& text);
    const QStaticText& shaped(qint64 line, const QString& text);
    void drawLine(QPainter& painter, qint64 line, const QString& text, qreal left, qreal top);
    QRect lineRect(qint64 line) const;
    TextPosition positionAt(QPointF point);
    void extendDrag(QPointF point);

    int visibleLines() const;
    void updateScrollBars();
    void noteWidth(qreal width);
    void remeasureWidest(bool keepSeen);
    QRect caretRect();
    void ensureCaretVisible();
    void caretMoved();
    void setPrimarySelection();

    mutable LineStore m_store;
    TextPosition m_caret;
    TextPosition m_anchor;
    qreal m_preferredX = -1;
    UndoHistory m_history;
    bool m_mergeTyping = false;

    // Line geometry, measured lazily.
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_widest = 0;
    qsizetype m_longestMeasured = 0;
    quint64 m_generation = 0;
    struct Shaped
    {
        quint64 generation;
        QStaticText text;
    };
    QHash<qint64, Shaped> m_shaped;
    struct CaretX
    {
        qint64 line = -1;
        qsizetype column = 0;
        quint64 generation = 0;
        qreal x = 0;
    };
    CaretX m_caretX;
    Segments m_segments[4];
    int m_nextSegments = 0;

    bool m_caretShown = true;
    QBasicTimer m_blink;

    bool m_dragging = false;
    Unit m_unit = Unit::Character;
    std::pair<TextPosition, TextPosition> m_unitRange;
    QPointF m_lastMouse;
    QBasicTimer m_dragScroll;
    QBasicTimer m_tripleClick;
    QPointF m_tripleClickPoint;
};
