#include "logview.h"

#include "app/logview/logviewaccessible.h"
#include "app/logview/motion.h"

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
#include <QScopedValueRollback>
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
    LogViewAccessible::install();
    // The layout follows the document first (it connected when it was made), then the
    // screen readers hear of the change, then the view shows it.
    connect(&m_layout, &LineLayout::rowsChanged, this, &LogView::updateRows);
    connect(&m_layout, &LineLayout::sizeChanged, this, &LogView::updateScrollBars);
    connect(&m_doc, &LogDocument::changed, this,
        [this](const LogDocument::Change& change) { LogViewAccessible::announce(this, change); });
    connect(&m_doc, &LogDocument::changed, this, &LogView::follow);
    changeEvent(nullptr);
}

LogView::~LogView() = default;

void LogView::follow(const LogDocument::Change& change)
{
    m_preferredX = -1;
    if (m_revealCaret)
        ensureCaretVisible();
    caretMoved();
    // The caret and the selection, where they were and where they are; the rows the
    // text changed in came from the layout.
    updateRows(
        std::min(change.caretBefore, change.anchorBefore).line, std::max(change.caretBefore, change.anchorBefore).line);
    updateRows(m_doc.selectionStart().line, m_doc.selectionEnd().line);
}

void LogView::updateRows(qint64 first, qint64 last)
{
    const qint64 top = verticalScrollBar()->value();
    const qreal lineHeight = m_layout.lineHeight();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const qreal y0 = margin + qreal(first - top) * lineHeight;
    const qreal y1 = last < 0 ? height : margin + qreal(last + 1 - top) * lineHeight;
    if (y1 <= 0 || y0 >= height)
        return;
    const int from = int(std::max<qreal>(0, std::floor(y0)));
    const int to = int(std::min<qreal>(height, std::ceil(y1)));
    viewport()->update(QRect(0, from, width, to - from));
}

void LogView::selectAll()
{
    const QScopedValueRollback<bool> stay(m_revealCaret, false);
    m_doc.selectAll();
}

void LogView::copy()
{
    if (m_doc.hasSelection())
        QGuiApplication::clipboard()->setText(m_doc.selectedText());
}

void LogView::cut()
{
    if (!m_doc.hasSelection())
        return;
    copy();
    m_doc.replaceSelection(QString());
}

void LogView::paste() { pasteFrom(false); }

void LogView::pasteFrom(bool selection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (selection && !clipboard->supportsSelection())
        return;
    const QString text = clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
    if (!text.isEmpty())
        m_doc.replaceSelection(text);
}

// ---- Keys and movement -------------------------------------------------------------

TextPosition LogView::verticalMove(qint64 lines, qreal x)
{
    const TextPosition caret = m_doc.caret();
    const qint64 target = std::clamp<qint64>(caret.line + lines, 0, m_doc.lineCount() - 1);
    if (target == caret.line)
        return caret;
    return { target, m_layout.columnAt(target, x) };
}

// Left and Right: by characters in the order they are shown; past a line's visual end
// to the line before or after, as its direction says.
TextPosition LogView::visualMove(bool left)
{
    const LineStore& store = m_doc.store();
    const TextPosition caret = m_doc.caret();
    if (!m_layout.isBidi(caret.line))
        return left ? motion::previousCharacter(store, caret, false) : motion::nextCharacter(store, caret);
    const qsizetype column = left ? m_layout.leftOf(caret) : m_layout.rightOf(caret);
    if (column != caret.column)
        return { caret.line, column };
    const bool forward = left == store.line(caret.line).isRightToLeft();
    if (forward)
        return caret.line + 1 < store.lineCount() ? TextPosition { caret.line + 1, 0 } : caret;
    return caret.line > 0 ? TextPosition { caret.line - 1, store.lineLength(caret.line - 1) } : caret;
}

bool LogView::act(keys::Binding binding)
{
    using keys::Action;
    const LineStore& store = m_doc.store();
    const bool extend = binding.select;
    const TextPosition caret = m_doc.caret();
    TextPosition to = caret;
    // Up and Down aim at the place where a run of them started.
    const bool vertical = binding.action == Action::PreviousLine || binding.action == Action::NextLine
        || binding.action == Action::PreviousPage || binding.action == Action::NextPage;
    const qreal aim = !vertical ? 0 : m_preferredX >= 0 ? m_preferredX : m_layout.caretX();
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
        m_doc.undo();
        return true;
    case Action::Redo:
        m_doc.redo();
        return true;
    case Action::DeleteWordBefore:
        m_doc.removeSelectionOr(motion::previousWord(store, caret), caret, Run::None);
        return true;
    case Action::DeleteWordAfter:
        m_doc.removeSelectionOr(caret, motion::nextWord(store, caret), Run::None);
        return true;
    case Action::Backspace:
        m_doc.removeSelectionOr(motion::previousCharacter(store, caret, true), caret, Run::Backspace);
        return true;
    case Action::Delete:
        m_doc.removeSelectionOr(caret, motion::nextCharacter(store, caret), Run::Delete);
        return true;
    case Action::NewLine:
        m_doc.replaceSelection(QStringLiteral("\n"));
        return true;
    case Action::ScrollUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case Action::ScrollDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case Action::PreviousChar:
        to = m_doc.hasSelection() && !extend ? m_doc.selectionStart() : visualMove(true);
        break;
    case Action::NextChar:
        to = m_doc.hasSelection() && !extend ? m_doc.selectionEnd() : visualMove(false);
        break;
    case Action::PreviousWord:
        to = motion::previousWord(store, caret);
        break;
    case Action::NextWord:
        to = motion::nextWord(store, caret);
        break;
    case Action::PreviousLine:
    case Action::NextLine:
        to = verticalMove(binding.action == Action::PreviousLine ? -1 : 1, aim);
        break;
    case Action::PreviousPage:
    case Action::NextPage: {
        const int page = std::max(1, visibleLines() - 1) * (binding.action == Action::PreviousPage ? -1 : 1);
        to = verticalMove(page, aim);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        break;
    }
    case Action::StartOfLine:
        to = { caret.line, 0 };
        break;
    case Action::EndOfLine:
        to = { caret.line, store.lineLength(caret.line) };
        break;
    case Action::StartOfText:
        to = {};
        break;
    case Action::EndOfText:
        to = store.end();
        break;
    }
    m_doc.setCaret(to, extend);
    // After the change, which forgets the aim.
    if (vertical)
        m_preferredX = aim;
    return true;
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (act(keys::bindingOf(event))) {
        event->accept();
        return;
    }
    if (keys::isTyping(event)) {
        m_doc.replaceSelection(event->text(), Run::Typing);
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
    const QString commit = event->commitString();
    const TextPosition caret = m_doc.caret();
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype length = m_doc.store().lineLength(caret.line);
        const qsizetype from = std::clamp<qsizetype>(caret.column + event->replacementStart(), 0, length);
        const qsizetype to = std::clamp<qsizetype>(from + event->replacementLength(), from, length);
        m_doc.replace({ caret.line, from }, { caret.line, to }, commit, Run::Typing);
    } else if (!commit.isEmpty()) {
        m_doc.replaceSelection(commit, Run::Typing);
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
    ensureCaretVisible();
    updateMicroFocus();
    updateRows(m_doc.caret().line, m_doc.caret().line);
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const LineStore& store = m_doc.store();
    const TextPosition caret = m_doc.caret();
    const TextPosition anchor = m_doc.anchor();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        return caretRect().translated(viewport()->pos());
    case Qt::ImCursorPosition:
        return int(caret.column);
    case Qt::ImAbsolutePosition:
        return qint64(store.offsetOf(caret));
    case Qt::ImTextBeforeCursor:
        return store.line(caret.line).left(caret.column);
    case Qt::ImTextAfterCursor:
        return store.line(caret.line).mid(caret.column);
    case Qt::ImAnchorPosition:
        return int(anchor.line == caret.line ? anchor.column : caret.column);
    case Qt::ImSurroundingText:
        return store.line(caret.line);
    case Qt::ImCurrentSelection:
        return anchor.line == caret.line ? m_doc.selectedText() : QString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- Mouse ----------------------------------------------------------------------

TextPosition LogView::positionAt(QPointF point) const
{
    const qint64 line = std::clamp<qint64>(
        verticalScrollBar()->value() + qint64(std::floor((point.y() - margin) / m_layout.lineHeight())), 0,
        m_doc.lineCount() - 1);
    return { line, m_layout.columnAt(line, point.x() - margin + horizontalScrollBar()->value()) };
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    // A click ends composing: the input method commits what it has.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const TextPosition at = positionAt(event->position());
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        m_doc.setCaret(at);
        pasteFrom(true);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_lastMouse = event->position();
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    // A press on the selection may be the start of dragging it somewhere.
    if (m_doc.hasSelection() && !(event->modifiers() & Qt::ShiftModifier) && at > m_doc.selectionStart()
        && at < m_doc.selectionEnd() && !m_tripleClick.isActive()) {
        m_mayDrag = true;
        return;
    }
    m_dragging = true;
    if (m_tripleClick.isActive() && (event->position() - m_tripleClickPoint).manhattanLength() < distance) {
        m_tripleClick.stop();
        m_unit = Unit::Line;
        m_unitRange = motion::lineAt(m_doc.store(), at.line);
        m_doc.select(m_unitRange.first, m_unitRange.second);
        return;
    }
    m_unit = Unit::Character;
    m_doc.setCaret(at, event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_unit = Unit::Word;
    m_unitRange = motion::wordAt(m_doc.store(), positionAt(event->position()));
    m_doc.select(m_unitRange.first, m_unitRange.second);
    m_tripleClickPoint = event->position();
    m_tripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

// Extends the selection being dragged to the point, by characters, words or lines.
void LogView::extendDrag(QPointF point)
{
    const TextPosition at = positionAt(point);
    if (m_unit == Unit::Character) {
        m_doc.setCaret(at, true);
        return;
    }
    const LineStore& store = m_doc.store();
    const auto range = m_unit == Unit::Word ? motion::wordAt(store, at) : motion::lineAt(store, at.line);
    if (range.first < m_unitRange.first)
        m_doc.select(m_unitRange.second, range.first);
    else
        m_doc.select(m_unitRange.first, std::max(range.second, m_unitRange.second));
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
        m_doc.setCaret(positionAt(event->position()));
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
    data->setText(m_doc.selectedText());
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
    if (m_draggingOut && at > m_doc.selectionStart() && at < m_doc.selectionEnd()) {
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
    if (!event->mimeData()->hasText() || (m_draggingOut && at > m_doc.selectionStart() && at < m_doc.selectionEnd())) {
        event->ignore();
        viewport()->update();
        return;
    }
    if (m_draggingOut && !(event->modifiers() & Qt::ControlModifier)) {
        m_doc.moveSelection(at);
        event->setDropAction(Qt::MoveAction);
    } else {
        m_doc.dropText(at, event->mimeData()->text());
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
    setFocus();
}

void LogView::setPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_doc.hasSelection() && clipboard->supportsSelection())
        clipboard->setText(m_doc.selectedText(), QClipboard::Selection);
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
    auto add = [&](const QString& text, QKeySequence::StandardKey key, const char* name, bool enabled, auto slot) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool selection = m_doc.hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, "edit-undo", m_doc.isUndoAvailable(), [this] { m_doc.undo(); });
    add(tr("&Redo"), QKeySequence::Redo, "edit-redo", m_doc.isRedoAvailable(), [this] { m_doc.redo(); });
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, "edit-cut", selection, &LogView::cut);
    add(tr("&Copy"), QKeySequence::Copy, "edit-copy", selection, &LogView::copy);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste"), QKeySequence::Paste, "edit-paste", clip && clip->hasText(), &LogView::paste);
    QAction* remove = menu->addAction(tr("Delete"), this, [this] { m_doc.replaceSelection(QString()); });
    remove->setObjectName(QStringLiteral("edit-delete"));
    remove->setEnabled(selection);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, "select-all", !m_doc.store().isEmpty(), &LogView::selectAll);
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
}

void LogView::focusInEvent(QFocusEvent* event)
{
    caretMoved();
    LogViewAccessible::announceCaret(this);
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
    if (!event || event->type() == QEvent::FontChange)
        m_layout.setFont(font());
    if (event)
        QAbstractScrollArea::changeEvent(event);
}

int LogView::visibleLines() const { return std::max(1, int((viewport()->height() - margin) / m_layout.lineHeight())); }

void LogView::updateScrollBars()
{
    const int page = visibleLines();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(page);
    vertical->setRange(0, int(std::max<qint64>(0, m_doc.lineCount() - page)));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setPageStep(width);
    horizontal->setRange(0, std::max(0, int(std::ceil(m_layout.width() + 2 * margin + 1)) - width));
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
        if (m_doc.caret() == m_doc.store().end())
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

QRect LogView::characterRect(TextPosition at) const
{
    at = m_doc.store().clamp(at);
    const QString text = m_doc.store().line(at.line);
    const qreal x0 = m_layout.x(at);
    const qsizetype next = at.column < text.size() ? motion::nextGrapheme(text, at.column) : at.column;
    const qreal x1 = next > at.column ? m_layout.x({ at.line, next }) : x0 + 1;
    const qreal left = margin - horizontalScrollBar()->value();
    const qreal y = margin + qreal(at.line - verticalScrollBar()->value()) * m_layout.lineHeight();
    return QRectF(left + std::min(x0, x1), y, std::abs(x1 - x0), m_layout.lineHeight()).toAlignedRect();
}

// The caret in viewport coordinates, one pixel wide.
QRect LogView::caretRect() const
{
    qreal x = margin - horizontalScrollBar()->value() + m_layout.caretX();
    if (!m_preedit.isEmpty())
        x += QFontMetricsF(font()).horizontalAdvance(m_preedit.left(m_preeditCursor));
    const qreal y = margin + qreal(m_doc.caret().line - verticalScrollBar()->value()) * m_layout.lineHeight();
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return QRect(int(std::round(x)), int(y), width, int(m_layout.lineHeight()));
}

void LogView::ensureCaretVisible() { ensureVisible(m_doc.caret()); }

void LogView::ensureVisible(TextPosition at)
{
    at = m_doc.store().clamp(at);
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
    const qreal x = margin + m_layout.x(at);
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
    const LineStore& store = m_doc.store();
    const TextPosition caret = m_doc.caret();
    const qint64 last = std::min({ store.lineCount() - 1, top + visibleLines(),
        top + qint64(std::floor((area.bottom() - margin) / lineHeight)) });
    const TextPosition selectionStart = m_doc.selectionStart();
    const TextPosition selectionEnd = m_doc.selectionEnd();
    for (qint64 line = first; line <= last; ++line) {
        const qreal y = margin + qreal(line - top) * lineHeight;
        painter.setPen(colors.color(QPalette::Text));
        if (line == caret.line && !m_preedit.isEmpty()) {
            drawPreeditLine(painter, line, QPointF(left, y));
            continue;
        }
        const bool selected
            = line >= selectionStart.line && line <= selectionEnd.line && selectionStart != selectionEnd;
        if (!selected) {
            m_layout.draw(painter, line, QPointF(left, y), width);
            continue;
        }
        const qsizetype from = line == selectionStart.line ? selectionStart.column : 0;
        const qsizetype to = line == selectionEnd.line ? selectionEnd.column : store.lineLength(line);
        // A line in visual order draws its selection with it: what is highlighted is
        // what would be copied, however the directions mix.
        if (m_layout.isBidi(line)) {
            m_layout.drawBidi(painter, line, QPointF(left, y), from, to, colors.color(QPalette::Highlight),
                colors.color(QPalette::HighlightedText));
            continue;
        }
        m_layout.draw(painter, line, QPointF(left, y), width);
        // The selected part in the selection's colours, a line break as a blank.
        const qreal breakWidth
            = line < selectionEnd.line ? QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) : 0;
        const qreal x0 = left + m_layout.x({ line, from });
        const qreal x1 = left + m_layout.x({ line, to }) + breakWidth;
        const QRectF band(x0, y, x1 - x0, lineHeight);
        painter.fillRect(band, colors.color(QPalette::Highlight));
        painter.save();
        painter.setClipRect(band);
        painter.setPen(colors.color(QPalette::HighlightedText));
        m_layout.draw(painter, line, QPointF(left, y), width);
        painter.restore();
    }
    if (m_dropAt && m_dropAt->line >= first && m_dropAt->line <= last) {
        const QRect at = characterRect(*m_dropAt);
        painter.fillRect(QRect(at.left(), at.top(), caretRect().width(), at.height()), colors.color(QPalette::Text));
    }
    const bool caretShown = m_preedit.isEmpty() || m_preeditCursorShown;
    if (hasFocus() && m_caretShown && caretShown && caret.line >= first && caret.line <= last)
        painter.fillRect(caretRect(), colors.color(QPalette::Text));
}

// The caret's line with the text being composed in it, underlined unless the input
// method gives formats of its own.
void LogView::drawPreeditLine(QPainter& painter, qint64 line, const QPointF& origin)
{
    const QString text = m_doc.store().line(line);
    const int at = int(m_doc.caret().column);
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
