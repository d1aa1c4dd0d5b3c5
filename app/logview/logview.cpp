#include "logview.h"

#include "app/logview/logviewaccessible.h"
#include "app/logview/motion.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace {

// The text's distance from the view's edges, as plain-text fields keep it.
constexpr qreal margin = 4;

} // namespace

using motion::endOf;
using motion::normalizedBreaks;

LogView::LogView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    changeEvent(nullptr);
    LogViewAccessible::install();
}

LogView::~LogView() = default;

void LogView::appendLine(const QString& line)
{
    const bool repaintAll = m_store.isEmpty() || hasSelection();
    const qint64 oldCaretLine = m_caret.line;
    const qint64 previousLast = m_store.lineCount() - 1;
    const int leftBefore = horizontalScrollBar()->value();
    const bool wasEmpty = m_store.isEmpty();
    // Where the entry goes, for a screen reader; asked only when one listens.
    const std::optional<TextPosition> end
        = QAccessible::isActive() ? std::optional(m_store.end()) : std::optional<TextPosition>();
    if (wasEmpty)
        m_layout.invalidate();
    m_history.entryAppended();
    m_store.appendLine(line);
    if (m_store.longestLineLength() > m_longestMeasured)
        remeasureWidest(true);
    m_caret = m_anchor = m_store.end();
    m_preferredX = -1;
    m_mergeTyping = false;
    if (end)
        announceChange(*end, QString(), wasEmpty ? line : QLatin1Char('\n') + line);
    updateScrollBars();
    ensureCaretVisible();
    caretMoved();
    // Scrolling moved the pixels already: only the old caret and the two last lines
    // are painted anew, as long as nothing else changed.
    if (repaintAll || horizontalScrollBar()->value() != leftBefore) {
        viewport()->update();
        return;
    }
    viewport()->update(lineRect(oldCaretLine));
    viewport()->update(lineRect(previousLast));
    viewport()->update(lineRect(m_caret.line));
}

QRect LogView::lineRect(qint64 line) const
{
    const qreal y = margin + qreal(line - verticalScrollBar()->value()) * m_layout.lineHeight();
    return QRect(0, int(y), viewport()->width(), int(m_layout.lineHeight()));
}

QString LogView::toPlainText() { return m_store.text(); }

void LogView::setCaret(TextPosition position, bool keepAnchor)
{
    m_caret = m_store.clamp(position);
    if (!keepAnchor)
        m_anchor = m_caret;
    m_preferredX = -1;
    m_mergeTyping = false;
    ensureCaretVisible();
    caretMoved();
    viewport()->update();
}

QString LogView::selectedText() { return m_store.text(m_anchor, m_caret); }

void LogView::selectAll()
{
    m_anchor = { 0, 0 };
    m_caret = m_store.end();
    m_mergeTyping = false;
    caretMoved();
    viewport()->update();
}

void LogView::replace(TextPosition from, TextPosition to, const QString& text)
{
    from = m_store.clamp(from);
    to = m_store.clamp(to);
    apply(std::min(from, to), std::max(from, to), normalizedBreaks(text), EditKind::Other);
}

void LogView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::cut()
{
    if (!hasSelection())
        return;
    copy();
    replaceSelection(QString(), EditKind::Other);
}

void LogView::paste() { pasteFrom(false); }

void LogView::pasteFrom(bool selection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (selection && !clipboard->supportsSelection())
        return;
    const QString text = normalizedBreaks(clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard));
    if (!text.isEmpty())
        replaceSelection(text, EditKind::Other);
}

void LogView::undo()
{
    m_mergeTyping = false;
    const auto step = m_history.undo();
    if (!step)
        return;
    m_store.remove(step->at, endOf(step->at, step->inserted));
    m_store.insert(step->at, step->removed);
    m_caret = m_store.clamp(step->caretBefore);
    m_anchor = m_store.clamp(step->anchorBefore);
    announceChange(step->at, step->inserted, step->removed);
    edited();
}

void LogView::redo()
{
    m_mergeTyping = false;
    const auto step = m_history.redo();
    if (!step)
        return;
    m_store.remove(step->at, endOf(step->at, step->removed));
    m_caret = m_anchor = m_store.insert(step->at, step->inserted);
    announceChange(step->at, step->removed, step->inserted);
    edited();
}

void LogView::replaceSelection(const QString& text, EditKind kind)
{
    apply(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor), text, kind);
}

void LogView::removeSelectionOr(TextPosition from, TextPosition to, EditKind kind)
{
    if (hasSelection())
        replaceSelection(QString(), EditKind::Other);
    else
        apply(std::min(from, to), std::max(from, to), QString(), kind);
}

// One edit by the user: replaces [from, to) with the text and records it for undo,
// merged with the one before when both are typing (or deleting) in one run.
void LogView::apply(TextPosition from, TextPosition to, const QString& text, EditKind kind)
{
    if (from == to && text.isEmpty())
        return;
    const QString removed = m_store.text(from, to);
    const bool emptyBefore = m_store.isEmpty();
    const TextPosition caretBefore = m_caret;
    const TextPosition anchorBefore = m_anchor;
    m_store.remove(from, to);
    m_caret = m_anchor = m_store.insert(from, text);
    m_history.record(
        { from, removed, text, caretBefore, anchorBefore }, kind, emptyBefore, m_store.isEmpty(), m_mergeTyping);
    // A line break ends a run of typing, as in other editors.
    m_mergeTyping = kind != EditKind::Other && !text.contains(QLatin1Char('\n'));
    announceChange(from, removed, text);
    edited();
}

void LogView::edited()
{
    m_layout.invalidate();
    remeasureWidest(false);
    m_preferredX = -1;
    updateScrollBars();
    ensureCaretVisible();
    caretMoved();
    viewport()->update();
}

// ---- Keys and movement -------------------------------------------------------------

TextPosition LogView::verticalMove(qint64 lines)
{
    if (m_preferredX < 0)
        m_preferredX = columnX(m_caret.line, m_caret.column);
    const qint64 target = std::clamp<qint64>(m_caret.line + lines, 0, m_store.lineCount() - 1);
    if (target == m_caret.line)
        return m_caret;
    return { target, m_layout.columnAt(target, m_store.line(target), m_preferredX) };
}

// Left and Right: by characters in the order they are shown; past a line's visual end
// to the line before or after, as its direction says.
TextPosition LogView::visualMove(bool left)
{
    const QString text = m_store.line(m_caret.line);
    if (!m_layout.isBidi(m_caret.line, text))
        return left ? motion::previousCharacter(m_store, m_caret, false) : motion::nextCharacter(m_store, m_caret);
    const qsizetype column = left ? m_layout.leftOf(m_caret.line, text, m_caret.column)
                                  : m_layout.rightOf(m_caret.line, text, m_caret.column);
    if (column != m_caret.column)
        return { m_caret.line, column };
    const bool forward = left == text.isRightToLeft();
    if (forward)
        return m_caret.line + 1 < m_store.lineCount() ? TextPosition { m_caret.line + 1, 0 } : m_caret;
    return m_caret.line > 0 ? TextPosition { m_caret.line - 1, m_store.lineLength(m_caret.line - 1) } : m_caret;
}

void LogView::moveCaret(TextPosition position, bool extend)
{
    m_caret = position;
    if (!extend)
        m_anchor = m_caret;
    m_mergeTyping = false;
    ensureCaretVisible();
    caretMoved();
    viewport()->update();
}

bool LogView::act(keys::Binding binding)
{
    using keys::Action;
    const bool extend = binding.select;
    const qreal preferredX = m_preferredX;
    const TextPosition start = std::min(m_caret, m_anchor);
    const TextPosition end = std::max(m_caret, m_anchor);
    TextPosition to = m_caret;
    bool vertical = false;
    switch (binding.action) {
    case Action::None:
        return false;
    case Action::SelectAll:
        selectAll();
        return true;
    case Action::Copy:
        copy();
        return true;
    case Action::Cut:
        cut();
        return true;
    case Action::Paste:
        paste();
        return true;
    case Action::PasteSelection:
        pasteFrom(true);
        return true;
    case Action::Undo:
        undo();
        return true;
    case Action::Redo:
        redo();
        return true;
    case Action::DeleteWordBefore:
        removeSelectionOr(motion::previousWord(m_store, m_caret), m_caret, EditKind::Other);
        return true;
    case Action::DeleteWordAfter:
        removeSelectionOr(m_caret, motion::nextWord(m_store, m_caret), EditKind::Other);
        return true;
    case Action::Backspace:
        removeSelectionOr(motion::previousCharacter(m_store, m_caret, true), m_caret, EditKind::Backspace);
        return true;
    case Action::Delete:
        removeSelectionOr(m_caret, motion::nextCharacter(m_store, m_caret), EditKind::Delete);
        return true;
    case Action::NewLine:
        replaceSelection(QStringLiteral("\n"), EditKind::Other);
        return true;
    case Action::ScrollUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case Action::ScrollDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case Action::PreviousChar:
        to = hasSelection() && !extend ? start : visualMove(true);
        break;
    case Action::NextChar:
        to = hasSelection() && !extend ? end : visualMove(false);
        break;
    case Action::PreviousWord:
        to = motion::previousWord(m_store, m_caret);
        break;
    case Action::NextWord:
        to = motion::nextWord(m_store, m_caret);
        break;
    case Action::PreviousLine:
    case Action::NextLine:
        to = verticalMove(binding.action == Action::PreviousLine ? -1 : 1);
        vertical = true;
        break;
    case Action::PreviousPage:
    case Action::NextPage: {
        const int page = std::max(1, visibleLines() - 1) * (binding.action == Action::PreviousPage ? -1 : 1);
        to = verticalMove(page);
        vertical = true;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        break;
    }
    case Action::StartOfLine:
        to = { m_caret.line, 0 };
        break;
    case Action::EndOfLine:
        to = { m_caret.line, m_store.lineLength(m_caret.line) };
        break;
    case Action::StartOfText:
        to = {};
        break;
    case Action::EndOfText:
        to = m_store.end();
        break;
    }
    moveCaret(to, extend);
    if (vertical)
        m_preferredX = preferredX >= 0 ? preferredX : m_preferredX;
    else
        m_preferredX = -1;
    return true;
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (act(keys::bindingOf(event))) {
        event->accept();
        return;
    }
    if (keys::isTyping(event)) {
        replaceSelection(event->text(), EditKind::Typing);
        event->accept();
        return;
    }
    // Tab, Escape and the rest belong to the window.
    event->ignore();
}

bool LogView::event(QEvent* event)
{
    // The keys this view handles are not taken by shortcuts of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keys::bindingOf(key).action != keys::Action::None || keys::isTyping(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Committed text replaces the selection, or the range the input method names around
// the caret; the text being composed is shown at the caret with the input method's
// underline and cursor until it is committed.
void LogView::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = normalizedBreaks(event->commitString());
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype length = m_store.lineLength(m_caret.line);
        const qsizetype from = std::clamp<qsizetype>(m_caret.column + event->replacementStart(), 0, length);
        const qsizetype to = std::clamp<qsizetype>(from + event->replacementLength(), from, length);
        apply({ m_caret.line, from }, { m_caret.line, to }, commit, EditKind::Typing);
    } else if (!commit.isEmpty()) {
        replaceSelection(commit, EditKind::Typing);
    }
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorShown = true;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp(attribute.start, 0, int(m_preedit.size()));
            m_preeditCursorShown = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({ attribute.start, attribute.length, format });
        }
    }
    m_caretX = {};
    ensureCaretVisible();
    updateMicroFocus();
    viewport()->update(lineRect(m_caret.line));
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<LogView*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        return self->caretRect().translated(viewport()->pos());
    case Qt::ImCursorPosition:
        return int(m_caret.column);
    case Qt::ImAbsolutePosition:
        return qint64(m_store.offsetOf(m_caret));
    case Qt::ImTextBeforeCursor:
        return m_store.line(m_caret.line).left(m_caret.column);
    case Qt::ImTextAfterCursor:
        return m_store.line(m_caret.line).mid(m_caret.column);
    case Qt::ImAnchorPosition:
        return int(m_anchor.line == m_caret.line ? m_anchor.column : m_caret.column);
    case Qt::ImSurroundingText:
        return m_store.line(m_caret.line);
    case Qt::ImCurrentSelection:
        return m_anchor.line == m_caret.line ? self->selectedText() : QString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- Mouse ----------------------------------------------------------------------

TextPosition LogView::positionAt(QPointF point)
{
    const qint64 line = std::clamp<qint64>(
        verticalScrollBar()->value() + qint64(std::floor((point.y() - margin) / m_layout.lineHeight())), 0,
        m_store.lineCount() - 1);
    return { line, m_layout.columnAt(line, m_store.line(line), point.x() - margin + horizontalScrollBar()->value()) };
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    // A click ends composing: the input method commits what it has.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const TextPosition at = positionAt(event->position());
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        setCaret(at);
        pasteFrom(true);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_lastMouse = event->position();
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    // A press on the selection may be the start of dragging it somewhere.
    const TextPosition selectionStart = std::min(m_caret, m_anchor);
    const TextPosition selectionEnd = std::max(m_caret, m_anchor);
    if (hasSelection() && !(event->modifiers() & Qt::ShiftModifier) && at > selectionStart && at < selectionEnd
        && !m_tripleClick.isActive()) {
        m_mayDrag = true;
        return;
    }
    m_dragging = true;
    if (m_tripleClick.isActive() && (event->position() - m_tripleClickPoint).manhattanLength() < distance) {
        m_tripleClick.stop();
        m_unit = Unit::Line;
        m_unitRange = motion::lineAt(m_store, at.line);
        m_anchor = m_unitRange.first;
        moveCaret(m_unitRange.second, true);
        return;
    }
    m_unit = Unit::Character;
    moveCaret(at, event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_unit = Unit::Word;
    m_unitRange = motion::wordAt(m_store, positionAt(event->position()));
    m_anchor = m_unitRange.first;
    moveCaret(m_unitRange.second, true);
    m_tripleClickPoint = event->position();
    m_tripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

// Extends the selection being dragged to the point, by characters, words or lines.
void LogView::extendDrag(QPointF point)
{
    const TextPosition at = positionAt(point);
    if (m_unit == Unit::Character) {
        moveCaret(at, true);
        return;
    }
    const auto range = m_unit == Unit::Word ? motion::wordAt(m_store, at) : motion::lineAt(m_store, at.line);
    if (range.first < m_unitRange.first) {
        m_anchor = m_unitRange.second;
        moveCaret(range.first, true);
    } else {
        m_anchor = m_unitRange.first;
        moveCaret(std::max(range.second, m_unitRange.second), true);
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mayDrag && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - m_lastMouse).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            m_mayDrag = false;
            startDrag();
        }
        return;
    }
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastMouse = event->position();
    extendDrag(m_lastMouse);
    // Outside the view the text scrolls towards the mouse while the button is held.
    if (viewport()->rect().contains(m_lastMouse.toPoint()))
        m_dragScroll.stop();
    else if (!m_dragScroll.isActive())
        m_dragScroll.start(50, this);
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_mayDrag) {
        // A click on the selection, not a drag: the caret goes there.
        m_mayDrag = false;
        moveCaret(positionAt(event->position()), false);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_dragScroll.stop();
    setPrimarySelection();
}

QMimeData* LogView::createMimeDataFromSelection()
{
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

// Out of the view the text is copied; inside it, the drop moves it (dropEvent).
void LogView::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    m_draggingOut = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_draggingOut = false;
    m_dropAt.reset();
    viewport()->update();
}

void LogView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void LogView::dragMoveEvent(QDragMoveEvent* event)
{
    const TextPosition at = positionAt(event->position());
    // Not onto the text being dragged.
    if (m_draggingOut && at > std::min(m_caret, m_anchor) && at < std::max(m_caret, m_anchor)) {
        event->ignore();
        m_dropAt.reset();
    } else {
        if (m_draggingOut && !(event->modifiers() & Qt::ControlModifier))
            event->setDropAction(Qt::MoveAction);
        else
            event->setDropAction(Qt::CopyAction);
        event->accept();
        m_dropAt = at;
        ensureVisible(at);
    }
    viewport()->update();
}

void LogView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropAt.reset();
    viewport()->update();
    event->accept();
}

void LogView::dropEvent(QDropEvent* event)
{
    m_dropAt.reset();
    const TextPosition at = positionAt(event->position());
    if (!event->mimeData()->hasText()
        || (m_draggingOut && at > std::min(m_caret, m_anchor) && at < std::max(m_caret, m_anchor))) {
        event->ignore();
        viewport()->update();
        return;
    }
    if (m_draggingOut && !(event->modifiers() & Qt::ControlModifier)) {
        moveSelection(at);
        event->setDropAction(Qt::MoveAction);
    } else {
        dropText(at, event->mimeData()->text());
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
    setFocus();
}

void LogView::dropText(TextPosition at, const QString& text)
{
    const QString dropped = normalizedBreaks(text);
    if (dropped.isEmpty())
        return;
    at = m_store.clamp(at);
    m_mergeTyping = false;
    apply(at, at, dropped, EditKind::Other);
    m_anchor = at;
    caretMoved();
    viewport()->update();
}

// The selection to another place, as one step: the text between the two places and the
// selection change sides in one replacement.
void LogView::moveSelection(TextPosition to)
{
    const TextPosition start = std::min(m_caret, m_anchor);
    const TextPosition end = std::max(m_caret, m_anchor);
    to = m_store.clamp(to);
    if (start == end || (to >= start && to <= end))
        return;
    const QString moved = m_store.text(start, end);
    m_mergeTyping = false;
    if (to > end) {
        const QString between = m_store.text(end, to);
        apply(start, to, between + moved, EditKind::Other);
        m_anchor = endOf(start, between);
    } else {
        const QString between = m_store.text(to, start);
        apply(to, end, moved + between, EditKind::Other);
        m_anchor = to;
        m_caret = endOf(to, moved);
    }
    caretMoved();
    viewport()->update();
}

void LogView::setPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* LogView::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    auto add = [&](const QString& text, QKeySequence::StandardKey key, const char* name, bool enabled,
                   void (LogView::*slot)()) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool selection = hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, "edit-undo", isUndoAvailable(), &LogView::undo);
    add(tr("&Redo"), QKeySequence::Redo, "edit-redo", isRedoAvailable(), &LogView::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, "edit-cut", selection, &LogView::cut);
    add(tr("&Copy"), QKeySequence::Copy, "edit-copy", selection, &LogView::copy);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste"), QKeySequence::Paste, "edit-paste", clip && clip->hasText(), &LogView::paste);
    QAction* remove = menu->addAction(tr("Delete"), this, [this] { replaceSelection(QString(), EditKind::Other); });
    remove->setObjectName(QStringLiteral("edit-delete"));
    remove->setEnabled(selection);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, "select-all", !m_store.isEmpty(), &LogView::selectAll);
    return menu;
}

// ---- Caret, focus and timers -------------------------------------------------------

void LogView::caretMoved()
{
    // The caret shows at once where it went and blinks from there.
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    // The input method's candidate window follows the caret.
    updateMicroFocus();
    announceCaret();
}

void LogView::focusInEvent(QFocusEvent* event)
{
    caretMoved();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void LogView::focusOutEvent(QFocusEvent* event)
{
    m_blink.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void LogView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == m_dragScroll.timerId()) {
        // The further past the edge the mouse is, the faster the text scrolls.
        const QRect inside = viewport()->rect();
        auto speed = [](qreal distance, qreal unit) { return 1 + int(std::min<qreal>(distance / unit, 40)); };
        const qreal lineHeight = m_layout.lineHeight();
        QScrollBar* vertical = verticalScrollBar();
        QScrollBar* horizontal = horizontalScrollBar();
        if (m_lastMouse.y() < inside.top())
            vertical->setValue(vertical->value() - speed(inside.top() - m_lastMouse.y(), lineHeight));
        else if (m_lastMouse.y() > inside.bottom())
            vertical->setValue(vertical->value() + speed(m_lastMouse.y() - inside.bottom(), lineHeight));
        if (m_lastMouse.x() < inside.left())
            horizontal->setValue(
                horizontal->value() - horizontal->singleStep() * speed(inside.left() - m_lastMouse.x(), 20));
        else if (m_lastMouse.x() > inside.right())
            horizontal->setValue(
                horizontal->value() + horizontal->singleStep() * speed(m_lastMouse.x() - inside.right(), 20));
        extendDrag(m_lastMouse);
    } else if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// ---- Geometry and painting --------------------------------------------------------

void LogView::changeEvent(QEvent* event)
{
    if (!event || event->type() == QEvent::FontChange) {
        m_layout.setFont(font());
        remeasureWidest(false);
        updateScrollBars();
    }
    if (event)
        QAbstractScrollArea::changeEvent(event);
}

int LogView::visibleLines() const { return std::max(1, int((viewport()->height() - margin) / m_layout.lineHeight())); }

void LogView::updateScrollBars()
{
    const int page = visibleLines();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(page);
    vertical->setRange(0, int(std::max<qint64>(0, m_store.lineCount() - page)));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setPageStep(width);
    horizontal->setRange(0, std::max(0, int(std::ceil(m_widest + 2 * margin + 1)) - width));
}

void LogView::noteWidth(qreal width)
{
    if (width <= m_widest)
        return;
    m_widest = width;
    // Found while painting: the scroll bars change after the paint, not inside it.
    QMetaObject::invokeMethod(this, &LogView::updateScrollBars, Qt::QueuedConnection);
}

// The sideways extent: the longest line (in characters) measured, and every line
// measured while painted, so that lines of wider letters count too.
void LogView::remeasureWidest(bool keepSeen)
{
    const qint64 longest = m_store.longestLine();
    m_longestMeasured = m_store.longestLineLength();
    const QString text = m_store.line(longest);
    const qreal width = m_layout.width(longest, text);
    m_widest = keepSeen ? std::max(m_widest, width) : width;
}

void LogView::resizeEvent(QResizeEvent* event)
{
    // A view at its last line stays there as it gets smaller: the scroll bars appear
    // after the view has scrolled to a new entry, and would hide the newest line.
    QScrollBar* vertical = verticalScrollBar();
    const bool atEnd = vertical->value() >= vertical->maximum();
    QAbstractScrollArea::resizeEvent(event);
    m_layout.setAlignWidth(viewport()->width() - 2 * margin - 1);
    updateScrollBars();
    if (atEnd) {
        vertical->setValue(vertical->maximum());
        if (m_caret == m_store.end())
            ensureCaretVisible();
    }
}

// A scroll by a few lines moves the pixels and paints only the lines that come into
// view; the top margin is painted again, as lines moved into it.
void LogView::scrollContentsBy(int dx, int dy)
{
    if (dx != 0 || std::abs(dy) >= visibleLines()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(0, dy * int(m_layout.lineHeight()));
    viewport()->update(QRect(0, 0, viewport()->width(), int(std::ceil(margin))));
}

qreal LogView::columnX(qint64 line, qsizetype column) { return m_layout.x(line, m_store.line(line), column); }

QRect LogView::characterRect(TextPosition at)
{
    at = m_store.clamp(at);
    const QString text = m_store.line(at.line);
    const qreal x0 = m_layout.x(at.line, text, at.column);
    const qsizetype next = at.column < text.size() ? motion::nextGrapheme(text, at.column) : at.column;
    const qreal x1 = next > at.column ? m_layout.x(at.line, text, next) : x0 + 1;
    const qreal left = margin - horizontalScrollBar()->value();
    const qreal y = margin + qreal(at.line - verticalScrollBar()->value()) * m_layout.lineHeight();
    return QRectF(left + std::min(x0, x1), y, std::abs(x1 - x0), m_layout.lineHeight()).toAlignedRect();
}

// The caret in viewport coordinates, one pixel wide.
QRect LogView::caretRect()
{
    if (m_caretX.line != m_caret.line || m_caretX.column != m_caret.column
        || m_caretX.generation != m_layout.generation()) {
        m_caretX = { m_caret.line, m_caret.column, m_layout.generation(), columnX(m_caret.line, m_caret.column) };
    }
    qreal x = margin - horizontalScrollBar()->value() + m_caretX.x;
    if (!m_preedit.isEmpty())
        x += QFontMetricsF(font()).horizontalAdvance(m_preedit.left(m_preeditCursor));
    const qreal y = margin + qreal(m_caret.line - verticalScrollBar()->value()) * m_layout.lineHeight();
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return QRect(int(std::round(x)), int(y), width, int(m_layout.lineHeight()));
}

void LogView::ensureCaretVisible() { ensureVisible(m_caret); }

void LogView::ensureVisible(TextPosition at)
{
    at = m_store.clamp(at);
    QScrollBar* vertical = verticalScrollBar();
    const int page = visibleLines();
    if (at.line < vertical->value())
        vertical->setValue(int(at.line));
    else if (at.line >= vertical->value() + page)
        vertical->setValue(int(at.line - page + 1));
    // Nothing to do sideways while every line fits.
    QScrollBar* horizontal = horizontalScrollBar();
    if (horizontal->maximum() == 0)
        return;
    const qreal x = margin + columnX(at.line, at.column);
    const int width = viewport()->width();
    if (x - margin < horizontal->value())
        horizontal->setValue(int(std::floor(x - margin)));
    else if (x + margin + 1 > horizontal->value() + width)
        horizontal->setValue(int(std::ceil(x + margin + 1)) - width);
}

void LogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colors = palette();
    const qint64 top = verticalScrollBar()->value();
    const qreal left = margin - horizontalScrollBar()->value();
    const qreal lineHeight = m_layout.lineHeight();
    const qreal width = viewport()->width();
    // Only the lines inside the region to paint.
    const QRect area = event->rect();
    const qint64 first = top + std::max<qint64>(0, qint64(std::floor((area.top() - margin) / lineHeight)));
    const qint64 last = std::min({ m_store.lineCount() - 1, top + visibleLines(),
        top + qint64(std::floor((area.bottom() - margin) / lineHeight)) });
    const TextPosition selectionStart = std::min(m_caret, m_anchor);
    const TextPosition selectionEnd = std::max(m_caret, m_anchor);
    for (qint64 line = first; line <= last; ++line) {
        const QString text = m_store.line(line);
        const qreal y = margin + qreal(line - top) * lineHeight;
        painter.setPen(colors.color(QPalette::Text));
        if (line == m_caret.line && !m_preedit.isEmpty()) {
            drawPreeditLine(painter, text, QPointF(left, y));
            continue;
        }
        const bool selected
            = line >= selectionStart.line && line <= selectionEnd.line && selectionStart != selectionEnd;
        const qsizetype from = selected && line == selectionStart.line ? selectionStart.column : 0;
        const qsizetype to = !selected ? 0 : line == selectionEnd.line ? selectionEnd.column : text.size();
        // A line in visual order draws its selection with it: what is highlighted is
        // what would be copied, however the directions mix.
        if (m_layout.isBidi(line, text)) {
            m_layout.drawBidi(painter, line, text, QPointF(left, y), from, to, colors.color(QPalette::Highlight),
                colors.color(QPalette::HighlightedText));
            continue;
        }
        noteWidth(m_layout.draw(painter, line, text, QPointF(left, y), width));
        if (line < selectionStart.line || line > selectionEnd.line || selectionStart == selectionEnd)
            continue;
        // The selected part in the selection's colours, a line break as a blank.
        const qreal breakWidth
            = line < selectionEnd.line ? QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) : 0;
        const qreal x0 = left + m_layout.x(line, text, from);
        const qreal x1 = left + m_layout.x(line, text, to) + breakWidth;
        const QRectF band(x0, y, x1 - x0, lineHeight);
        painter.fillRect(band, colors.color(QPalette::Highlight));
        painter.save();
        painter.setClipRect(band);
        painter.setPen(colors.color(QPalette::HighlightedText));
        m_layout.draw(painter, line, text, QPointF(left, y), width);
        painter.restore();
    }
    if (m_dropAt && m_dropAt->line >= first && m_dropAt->line <= last) {
        const QRect at = characterRect(*m_dropAt);
        painter.fillRect(QRect(at.left(), at.top(), caretRect().width(), at.height()), colors.color(QPalette::Text));
    }
    const bool caretShown = m_preedit.isEmpty() || m_preeditCursorShown;
    if (hasFocus() && m_caretShown && caretShown && m_caret.line >= first && m_caret.line <= last)
        painter.fillRect(caretRect(), colors.color(QPalette::Text));
}

// The caret's line with the text being composed in it, underlined unless the input
// method gives formats of its own.
void LogView::drawPreeditLine(QPainter& painter, const QString& text, const QPointF& origin)
{
    const int at = int(m_caret.column);
    QTextLayout layout(text.left(at) + m_preedit + text.mid(at), font());
    QList<QTextLayout::FormatRange> formats;
    if (m_preeditFormats.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({ at, int(m_preedit.size()), underline });
    }
    for (QTextLayout::FormatRange range : m_preeditFormats) {
        range.start += at;
        formats.append(range);
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    layout.draw(&painter, origin);
}

// ---- Screen readers -----------------------------------------------------------------

void LogView::announceCaret()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent cursor(this, int(m_store.offsetOf(m_caret)));
    QAccessible::updateAccessibility(&cursor);
    if (hasSelection()) {
        QAccessibleTextSelectionEvent selection(this, int(m_store.offsetOf(std::min(m_caret, m_anchor))),
            int(m_store.offsetOf(std::max(m_caret, m_anchor))));
        selection.setCursorPosition(int(m_store.offsetOf(m_caret)));
        QAccessible::updateAccessibility(&selection);
    }
}

void LogView::announceChange(TextPosition at, const QString& removed, const QString& inserted)
{
    if (!QAccessible::isActive())
        return;
    const int offset = int(m_store.offsetOf(at));
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, offset, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, offset, inserted);
        QAccessible::updateAccessibility(&event);
    }
}
