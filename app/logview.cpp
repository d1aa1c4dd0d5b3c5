#include "logview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// The text's distance from the view's edges, as plain-text fields keep it.
constexpr qreal margin = 4;
// Lines longer than this are measured and painted in pieces of this many code units.
constexpr qsizetype segmentSize = 256;

enum class CharClass { Space, Word, Other };

CharClass classOf(QChar c)
{
    if (c.isSpace())
        return CharClass::Space;
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark() || c.isSurrogate())
        return CharClass::Word;
    return CharClass::Other;
}

// Line breaks of any platform become '\n', the one break the view keeps.
QString normalizedBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

TextPosition endOf(TextPosition at, const QString& text)
{
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0)
        return { at.line, at.column + text.size() };
    return { at.line + text.count(QLatin1Char('\n')), text.size() - lastBreak - 1 };
}

// Grapheme boundaries are looked for in a small window around the column: a line may
// be very long, and clusters are short.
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

bool isBoundary(const QString& text, qsizetype column)
{
    return column <= 0 || column >= text.size() || !text[column].isLowSurrogate();
}

} // namespace

LogView::LogView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    changeEvent(nullptr);
}

LogView::~LogView() = default;

void LogView::appendLine(const QString& line)
{
    const bool repaintAll = m_store.isEmpty() || hasSelection();
    const qint64 oldCaretLine = m_caret.line;
    const qint64 previousLast = m_store.lineCount() - 1;
    const int leftBefore = horizontalScrollBar()->value();
    if (m_store.isEmpty())
        ++m_generation;
    m_history.entryAppended();
    m_store.appendLine(line);
    if (m_store.longestLineLength() > m_longestMeasured)
        remeasureWidest(true);
    m_caret = m_anchor = m_store.end();
    m_preferredX = -1;
    m_mergeTyping = false;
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
    const qreal y = margin + qreal(line - verticalScrollBar()->value()) * m_lineHeight;
    return QRect(0, int(y), viewport()->width(), int(m_lineHeight));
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

void LogView::paste()
{
    const QString text = normalizedBreaks(QGuiApplication::clipboard()->text());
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
    edited();
}

void LogView::replaceSelection(const QString& text, EditKind kind)
{
    apply(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor), text, kind);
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
    edited();
}

void LogView::edited()
{
    ++m_generation;
    remeasureWidest(false);
    m_preferredX = -1;
    updateScrollBars();
    ensureCaretVisible();
    caretMoved();
    viewport()->update();
}

// ---- Movement --------------------------------------------------------------------

TextPosition LogView::nextCharacter(TextPosition at)
{
    const QString text = m_store.line(at.line);
    if (at.column < text.size())
        return { at.line, nextGrapheme(text, at.column) };
    return at.line + 1 < m_store.lineCount() ? TextPosition { at.line + 1, 0 } : at;
}

// Backspace takes back one code point (an accent typed after its letter); the arrows
// move over a whole cluster.
TextPosition LogView::previousCharacter(TextPosition at, bool codePoint)
{
    if (at.column == 0)
        return at.line > 0 ? TextPosition { at.line - 1, m_store.lineLength(at.line - 1) } : at;
    const QString text = m_store.line(at.line);
    if (!codePoint)
        return { at.line, previousGrapheme(text, at.column) };
    const qsizetype back = at.column >= 2 && text[at.column - 1].isLowSurrogate() ? 2 : 1;
    return { at.line, at.column - back };
}

// Ctrl+Right: past the rest of this word (or run of punctuation) and the blanks after it.
TextPosition LogView::nextWord(TextPosition at)
{
    const QString text = m_store.line(at.line);
    if (at.column >= text.size())
        return nextCharacter(at);
    qsizetype c = at.column;
    const CharClass first = classOf(text[c]);
    if (first != CharClass::Space) {
        while (c < text.size() && classOf(text[c]) == first)
            ++c;
    }
    while (c < text.size() && classOf(text[c]) == CharClass::Space)
        ++c;
    return { at.line, c };
}

// Ctrl+Left: back over blanks, then to the start of the word before them.
TextPosition LogView::previousWord(TextPosition at)
{
    if (at.column == 0)
        return previousCharacter(at, false);
    const QString text = m_store.line(at.line);
    qsizetype c = at.column;
    while (c > 0 && classOf(text[c - 1]) == CharClass::Space)
        --c;
    if (c > 0) {
        const CharClass kind = classOf(text[c - 1]);
        while (c > 0 && classOf(text[c - 1]) == kind)
            --c;
    }
    return { at.line, c };
}

std::pair<TextPosition, TextPosition> LogView::wordAt(TextPosition at)
{
    const QString text = m_store.line(at.line);
    if (text.isEmpty())
        return { at, at };
    qsizetype c = std::min(at.column, text.size() - 1);
    // A click just after a word's last letter is still on that word.
    if (c > 0 && classOf(text[c]) == CharClass::Space && classOf(text[c - 1]) != CharClass::Space)
        --c;
    const CharClass kind = classOf(text[c]);
    qsizetype begin = c;
    qsizetype end = c;
    while (begin > 0 && classOf(text[begin - 1]) == kind)
        --begin;
    while (end < text.size() && classOf(text[end]) == kind)
        ++end;
    return { { at.line, begin }, { at.line, end } };
}

std::pair<TextPosition, TextPosition> LogView::lineAt(qint64 line)
{
    const TextPosition end = line + 1 < m_store.lineCount() ? TextPosition { line + 1, 0 }
                                                            : TextPosition { line, m_store.lineLength(line) };
    return { { line, 0 }, end };
}

TextPosition LogView::verticalMove(qint64 lines)
{
    if (m_preferredX < 0)
        m_preferredX = columnX(m_caret.line, m_store.line(m_caret.line), m_caret.column);
    const qint64 target = std::clamp<qint64>(m_caret.line + lines, 0, m_store.lineCount() - 1);
    if (target == m_caret.line)
        return m_caret;
    const QString text = m_store.line(target);
    return { target, columnAt(target, text, m_preferredX) };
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

bool LogView::handleMovement(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool extend = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const qreal preferredX = m_preferredX;
    TextPosition to = m_caret;
    bool vertical = false;
    switch (event->key()) {
    case Qt::Key_Left:
        if (hasSelection() && !extend && !control)
            to = std::min(m_caret, m_anchor);
        else
            to = control ? previousWord(m_caret) : previousCharacter(m_caret, false);
        break;
    case Qt::Key_Right:
        if (hasSelection() && !extend && !control)
            to = std::max(m_caret, m_anchor);
        else
            to = control ? nextWord(m_caret) : nextCharacter(m_caret);
        break;
    case Qt::Key_Up:
        if (control) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        }
        to = verticalMove(-1);
        vertical = true;
        break;
    case Qt::Key_Down:
        if (control) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        }
        to = verticalMove(1);
        vertical = true;
        break;
    case Qt::Key_Home:
        to = control ? TextPosition {} : TextPosition { m_caret.line, 0 };
        break;
    case Qt::Key_End:
        to = control ? m_store.end() : TextPosition { m_caret.line, m_store.lineLength(m_caret.line) };
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int page = std::max(1, visibleLines() - 1) * (event->key() == Qt::Key_PageUp ? -1 : 1);
        to = verticalMove(page);
        vertical = true;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        break;
    }
    default:
        return false;
    }
    moveCaret(to, extend);
    if (vertical)
        m_preferredX = preferredX >= 0 ? preferredX : m_preferredX;
    else
        m_preferredX = -1;
    return true;
}

// ---- Keys and editing ---------------------------------------------------------------

bool LogView::handleEditing(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::Cut)
        cut();
    else if (event == QKeySequence::Paste)
        paste();
    else if (event == QKeySequence::Redo
        || (event->key() == Qt::Key_Y && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier))
        redo();
    else if (event == QKeySequence::Undo)
        undo();
    else if (event == QKeySequence::DeleteStartOfWord) {
        if (hasSelection())
            replaceSelection(QString(), EditKind::Other);
        else
            apply(previousWord(m_caret), m_caret, QString(), EditKind::Other);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        if (hasSelection())
            replaceSelection(QString(), EditKind::Other);
        else
            apply(m_caret, nextWord(m_caret), QString(), EditKind::Other);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelection())
            replaceSelection(QString(), EditKind::Other);
        else
            apply(previousCharacter(m_caret, true), m_caret, QString(), EditKind::Backspace);
    } else if (event == QKeySequence::Delete) {
        if (hasSelection())
            replaceSelection(QString(), EditKind::Other);
        else
            apply(m_caret, nextCharacter(m_caret), QString(), EditKind::Delete);
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        replaceSelection(QStringLiteral("\n"), EditKind::Other);
    else
        return false;
    return true;
}

// A printable key: typed text, unless Ctrl or Meta asks for a command. (Ctrl+Alt is
// AltGr on some desktops.)
static bool isTyping(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || !(text.at(0).isPrint() || text.at(0).isSurrogate()))
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::MetaModifier)
        return false;
    return !(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier);
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (handleEditing(event) || handleMovement(event)) {
        event->accept();
        return;
    }
    if (isTyping(event)) {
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
        static const QKeySequence::StandardKey own[] = { QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
            QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Delete,
            QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord };
        bool mine = isTyping(key);
        for (const QKeySequence::StandardKey standard : own)
            mine = mine || key->matches(standard);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            mine = mine || !(key->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
            break;
        case Qt::Key_Y:
            mine = mine || key->modifiers() == Qt::ControlModifier;
            break;
        default:
            break;
        }
        if (mine) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty())
        replaceSelection(normalizedBreaks(event->commitString()), EditKind::Typing);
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
    const qint64 line
        = std::clamp<qint64>(verticalScrollBar()->value() + qint64(std::floor((point.y() - margin) / m_lineHeight)), 0,
            m_store.lineCount() - 1);
    const QString text = m_store.line(line);
    return { line, columnAt(line, text, point.x() - margin + horizontalScrollBar()->value()) };
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    const TextPosition at = positionAt(event->position());
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = normalizedBreaks(QGuiApplication::clipboard()->text(QClipboard::Selection));
        setCaret(at);
        replaceSelection(text, EditKind::Other);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_lastMouse = event->position();
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    if (m_tripleClick.isActive() && (event->position() - m_tripleClickPoint).manhattanLength() < distance) {
        m_tripleClick.stop();
        m_unit = Unit::Line;
        m_unitRange = lineAt(at.line);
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
    m_unitRange = wordAt(positionAt(event->position()));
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
    const auto range = m_unit == Unit::Word ? wordAt(at) : lineAt(at.line);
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
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_dragScroll.stop();
    setPrimarySelection();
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
        const QRect inside = viewport()->rect();
        if (m_lastMouse.y() < inside.top())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (m_lastMouse.y() > inside.bottom())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (m_lastMouse.x() < inside.left())
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (m_lastMouse.x() > inside.right())
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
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
        const QFontMetricsF metrics(font());
        m_lineHeight = std::ceil(metrics.height());
        m_ascent = metrics.ascent();
        ++m_generation;
        remeasureWidest(false);
        updateScrollBars();
    }
    if (event)
        QAbstractScrollArea::changeEvent(event);
}

int LogView::visibleLines() const { return std::max(1, int((viewport()->height() - margin) / m_lineHeight)); }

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
    const qreal width = columnX(longest, text, text.size());
    m_widest = keepSeen ? std::max(m_widest, width) : width;
}

void LogView::resizeEvent(QResizeEvent* event)
{
    // A view at its last line stays there as it gets smaller: the scroll bars appear
    // after the view has scrolled to a new entry, and would hide the newest line.
    QScrollBar* vertical = verticalScrollBar();
    const bool atEnd = vertical->value() >= vertical->maximum();
    QAbstractScrollArea::resizeEvent(event);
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
    viewport()->scroll(0, dy * int(m_lineHeight));
    viewport()->update(QRect(0, 0, viewport()->width(), int(std::ceil(margin))));
}

// The caret in viewport coordinates, one pixel wide.
QRect LogView::caretRect()
{
    if (m_caretX.line != m_caret.line || m_caretX.column != m_caret.column || m_caretX.generation != m_generation) {
        m_caretX = { m_caret.line, m_caret.column, m_generation,
            columnX(m_caret.line, m_store.line(m_caret.line), m_caret.column) };
    }
    const qreal x = margin - horizontalScrollBar()->value() + m_caretX.x;
    const qreal y = margin + qreal(m_caret.line - verticalScrollBar()->value()) * m_lineHeight;
    return QRect(int(std::round(x)), int(y), 1, int(m_lineHeight));
}

void LogView::ensureCaretVisible()
{
    QScrollBar* vertical = verticalScrollBar();
    const int page = visibleLines();
    if (m_caret.line < vertical->value())
        vertical->setValue(int(m_caret.line));
    else if (m_caret.line >= vertical->value() + page)
        vertical->setValue(int(m_caret.line - page + 1));
    // Nothing to do sideways while every line fits.
    QScrollBar* horizontal = horizontalScrollBar();
    if (horizontal->maximum() == 0)
        return;
    const qreal x = margin + columnX(m_caret.line, m_store.line(m_caret.line), m_caret.column);
    const int width = viewport()->width();
    if (x - margin < horizontal->value())
        horizontal->setValue(int(std::floor(x - margin)));
    else if (x + margin + 1 > horizontal->value() + width)
        horizontal->setValue(int(std::ceil(x + margin + 1)) - width);
}

const LogView::Segments& LogView::segmentsOf(qint64 line, const QString& text)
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
    const QFontMetricsF metrics(font());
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

qreal LogView::columnX(qint64 line, const QString& text, qsizetype column)
{
    const QFontMetricsF metrics(font());
    column = std::clamp<qsizetype>(column, 0, text.size());
    if (text.size() <= segmentSize)
        return metrics.horizontalAdvance(text.left(column));
    const Segments& s = segmentsOf(line, text);
    const size_t i = size_t(std::upper_bound(s.starts.begin(), s.starts.end() - 1, column) - s.starts.begin()) - 1;
    return s.x[i] + metrics.horizontalAdvance(text.mid(s.starts[i], column - s.starts[i]));
}

// The column whose left edge is nearest to x, on a character boundary.
qsizetype LogView::columnAt(qint64 line, const QString& text, qreal x)
{
    if (x <= 0 || text.isEmpty())
        return 0;
    const QFontMetricsF metrics(font());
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
        left = previousGrapheme(text, nextGrapheme(text, left));
    if (left >= text.size())
        return text.size();
    const qsizetype right = nextGrapheme(text, left);
    return x - xOf(left) <= xOf(right) - x ? left : right;
}

// A line of ordinary length, shaped once and kept while it may be painted again.
const QStaticText& LogView::shaped(qint64 line, const QString& text)
{
    auto it = m_shaped.find(line);
    if (it == m_shaped.end() || it->generation != m_generation) {
        if (m_shaped.size() >= 256)
            m_shaped.clear();
        QStaticText shapedText(text);
        shapedText.setTextFormat(Qt::PlainText);
        shapedText.prepare(QTransform(), font());
        it = m_shaped.insert(line, { m_generation, shapedText });
        noteWidth(shapedText.size().width());
    }
    return it->text;
}

void LogView::drawLine(QPainter& painter, qint64 line, const QString& text, qreal left, qreal top)
{
    if (text.size() <= segmentSize) {
        painter.drawStaticText(QPointF(left, top), shaped(line, text));
        return;
    }
    // Only the pieces of a long line that fall inside the view.
    const Segments& s = segmentsOf(line, text);
    noteWidth(s.x.back());
    const qreal width = viewport()->width();
    for (size_t i = 0; i + 1 < s.starts.size(); ++i) {
        if (left + s.x[i + 1] < 0)
            continue;
        if (left + s.x[i] > width)
            break;
        painter.drawText(QPointF(left + s.x[i], top + m_ascent), text.mid(s.starts[i], s.starts[i + 1] - s.starts[i]));
    }
}

void LogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colors = palette();
    const qint64 top = verticalScrollBar()->value();
    const qreal left = margin - horizontalScrollBar()->value();
    // Only the lines inside the region to paint.
    const QRect area = event->rect();
    const qint64 first = top + std::max<qint64>(0, qint64(std::floor((area.top() - margin) / m_lineHeight)));
    const qint64 last = std::min({ m_store.lineCount() - 1, top + visibleLines(),
        top + qint64(std::floor((area.bottom() - margin) / m_lineHeight)) });
    const TextPosition selectionStart = std::min(m_caret, m_anchor);
    const TextPosition selectionEnd = std::max(m_caret, m_anchor);
    for (qint64 line = first; line <= last; ++line) {
        const QString text = m_store.line(line);
        const qreal y = margin + qreal(line - top) * m_lineHeight;
        painter.setPen(colors.color(QPalette::Text));
        drawLine(painter, line, text, left, y);
        if (line < selectionStart.line || line > selectionEnd.line || selectionStart == selectionEnd)
            continue;
        // The selected part in the selection's colours, a line break as a blank.
        const qsizetype from = line == selectionStart.line ? selectionStart.column : 0;
        const qsizetype to = line == selectionEnd.line ? selectionEnd.column : text.size();
        const qreal breakWidth
            = line < selectionEnd.line ? QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) : 0;
        const qreal x0 = left + columnX(line, text, from);
        const qreal x1 = left + columnX(line, text, to) + breakWidth;
        const QRectF band(x0, y, x1 - x0, m_lineHeight);
        painter.fillRect(band, colors.color(QPalette::Highlight));
        painter.save();
        painter.setClipRect(band);
        painter.setPen(colors.color(QPalette::HighlightedText));
        drawLine(painter, line, text, left, y);
        painter.restore();
    }
    if (hasFocus() && m_caretShown && m_caret.line >= first && m_caret.line <= last)
        painter.fillRect(caretRect(), colors.color(QPalette::Text));
}
