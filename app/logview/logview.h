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
// log lines at a small cost each. What it edits is its LogDocument, which it follows
// through its one signal, and what it shows is measured by a LineLayout, which follows
// the same document: the view scrolls and paints only the lines in sight (and of a very
// long line only the part in sight), and turns keys, the mouse, input methods and drops
// into the document's edits. It keeps nothing of the text itself.
class LogView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // What the view shows and edits: the text, the caret and the selection, the undo
    // history. A log entry (LogDocument::appendEntry) takes the caret to the end and the
    // new line comes into view, whatever the user is doing.
    LogDocument& document() { return m_doc; }
    const LogDocument& document() const { return m_doc; }

    // The editing a text field's user has besides keys: Select All leaves the view where
    // it is, the clipboard's actions work on the selection.
    void selectAll();
    void copy();
    void cut();
    void paste();

    // Undo, Redo, Cut, Copy, Paste, Delete and Select All, as other text fields offer.
    QMenu* createStandardContextMenu();

    // Where a place of the text is drawn, in the viewport's coordinates, and the place
    // under a point of the viewport.
    QRect characterRect(TextPosition at) const;
    TextPosition positionAt(QPointF point) const;
    // Scrolls so that the place is in sight.
    void ensureVisible(TextPosition at);

    // What a drag of the selection carries: its text.
    QMimeData* createMimeDataFromSelection();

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
    using Run = LogDocument::Run;
    enum class Unit { Character, Word, Line };

    // What the view does after every change of the document, once its layout has
    // followed it.
    void follow(const LogDocument::Change& change);
    bool act(keys::Binding binding);
    TextPosition verticalMove(qint64 lines, qreal x);
    TextPosition visualMove(bool left);
    void pasteFrom(bool selection);

    // The rows from `first` to `last` (-1: to the bottom) painted anew.
    void updateRows(qint64 first, qint64 last);
    void extendDrag(QPointF point);

    int visibleLines() const;
    void updateScrollBars();
    QRect caretRect() const;
    void ensureCaretVisible();
    void caretMoved();
    void setPrimarySelection();

    LogDocument m_doc;
    LineLayout m_layout { m_doc };
    // Where Up and Down aim, kept over a run of them; any other change forgets it.
    qreal m_preferredX = -1;
    // Select All leaves the view where it is; every other change shows the caret.
    bool m_revealCaret = true;

    // Text an input method is composing, shown at the caret and not yet in the text.
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCursorShown = true;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    void drawPreeditLine(QPainter& painter, qint64 line, const QPointF& origin);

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
