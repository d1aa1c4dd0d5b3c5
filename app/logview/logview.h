#pragma once

#include "app/logview/keytable.h"
#include "app/logview/linelayout.h"
#include "app/logview/logdocument.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointF>
#include <QTextLayout>

#include <optional>
#include <utility>

class QMenu;
class QMimeData;

// The status log view: editable plain text without line wrap, built to hold months of
// log lines at a small cost each. What it edits is a LogDocument, which it follows
// through its one signal; the view turns keys, the mouse, input methods and drops into
// the document's edits and paints only the lines in sight (LineLayout), and of a very
// long line only the part in sight.
class LogView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // A log entry: a new last line; the caret moves to the end and the line comes into
    // view, whatever the user is doing. Not part of the undo history.
    void appendLine(const QString& line) { m_doc.appendEntry(line); }
    QString toPlainText() { return m_doc.text(); }
    qint64 lineCount() const { return m_doc.lineCount(); }
    LogDocument& document() { return m_doc; }
    // The text, for readers that need more than the lines in sight (screen readers).
    LineStore& store() { return m_doc.store(); }

    TextPosition caret() const { return m_doc.caret(); }
    TextPosition anchor() const { return m_doc.anchor(); }
    void setCaret(TextPosition position, bool keepAnchor = false) { m_doc.setCaret(position, keepAnchor); }
    bool hasSelection() const { return m_doc.hasSelection(); }
    QString selectedText() { return m_doc.selectedText(); }
    void selectAll();
    // Replaces the text between the two places as one step of the undo history.
    void replace(TextPosition from, TextPosition to, const QString& text) { m_doc.replace(from, to, text); }

    void copy();
    void cut();
    void paste();
    void undo() { m_doc.undo(); }
    void redo() { m_doc.redo(); }
    bool isUndoAvailable() const { return m_doc.isUndoAvailable(); }
    bool isRedoAvailable() const { return m_doc.isRedoAvailable(); }
    // The memory the undo history keeps, and its bound.
    qint64 undoMemory() const { return m_doc.undoMemory(); }
    void setUndoLimit(qint64 bytes) { m_doc.setUndoLimit(bytes); }

    // Undo, Redo, Cut, Copy, Paste, Delete and Select All, as other text fields offer.
    QMenu* createStandardContextMenu();

    // Where a place of the text is drawn, in the viewport's coordinates, and the place
    // under a point of the viewport.
    QRect characterRect(TextPosition at);
    TextPosition positionAt(QPointF point);
    // Scrolls so that the place is in sight.
    void ensureVisible(TextPosition at);

    // What a drag of the selection carries: its text.
    QMimeData* createMimeDataFromSelection();
    // Text dropped at a place, as one step of the undo history, and then selected; a
    // drag inside the view moves the selection there instead.
    void dropText(TextPosition at, const QString& text) { m_doc.dropText(at, text); }
    void moveSelection(TextPosition to) { m_doc.moveSelection(to); }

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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using EditKind = LogDocument::Kind;
    enum class Unit { Character, Word, Line };

    // What the view does after every change of the document.
    void follow(const LogDocument::Change& change);
    void entryAppended(const LogDocument::Change& change);
    bool act(keys::Binding binding);
    TextPosition verticalMove(qint64 lines, qreal x);
    TextPosition visualMove(bool left);
    void pasteFrom(bool selection);

    qreal columnX(qint64 line, qsizetype column);
    QRect lineRect(qint64 line) const;
    void extendDrag(QPointF point);

    int visibleLines() const;
    void updateScrollBars();
    void noteWidth(qreal width);
    void remeasureWidest(bool keepSeen);
    QRect caretRect();
    void ensureCaretVisible();
    void caretMoved();
    void setPrimarySelection();

    LogDocument m_doc;
    LineLayout m_layout;
    // Where Up and Down aim, kept over a run of them; any other change forgets it.
    qreal m_preferredX = -1;
    // Select All leaves the view where it is; every other change shows the caret.
    bool m_revealCaret = true;

    qreal m_widest = 0;
    qsizetype m_longestMeasured = 0;
    struct CaretX
    {
        qint64 line = -1;
        qsizetype column = 0;
        quint64 generation = 0;
        qreal x = 0;
    };
    CaretX m_caretX;

    // Text an input method is composing, shown at the caret and not yet in the text.
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCursorShown = true;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    void drawPreeditLine(QPainter& painter, const QString& text, const QPointF& origin);

    bool m_caretShown = true;
    QBasicTimer m_blink;

    bool m_dragging = false;
    Unit m_unit = Unit::Character;
    std::pair<TextPosition, TextPosition> m_unitRange;
    QPointF m_lastMouse;
    // A press on the selection may start a drag of it; a drag of ours is under way;
    // where a drop would go.
    bool m_mayDrag = false;
    bool m_draggingOut = false;
    std::optional<TextPosition> m_dropAt;
    void startDrag();
    QBasicTimer m_dragScroll;
    QBasicTimer m_tripleClick;
    QPointF m_tripleClickPoint;
};
