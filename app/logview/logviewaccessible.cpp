#include "app/logview/logviewaccessible.h"

#include "app/logview/logview.h"
#include "app/logview/motion.h"

#include <QAccessible>

#include <algorithm>
#include <limits>

namespace {

// Above this size the whole text is not offered as the field's value: a screen reader
// reads it through the text interface, a piece at a time.
constexpr qint64 valueLimit = 1 << 20;

int toInt(qint64 offset) { return int(std::min<qint64>(offset, std::numeric_limits<int>::max())); }

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView*>(object));
    return nullptr;
}

} // namespace

LogViewAccessible::LogViewAccessible(LogView* view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{ }

void LogViewAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void LogViewAccessible::announce(LogView* view, const LogDocument::Change& change)
{
    if (!QAccessible::isActive())
        return;
    if (change.textChanged()) {
        const int offset = toInt(view->document().store().offsetOf(change.at));
        if (!change.removed.isEmpty()) {
            QAccessibleTextRemoveEvent event(view, offset, change.removed);
            QAccessible::updateAccessibility(&event);
        }
        if (!change.inserted.isEmpty()) {
            QAccessibleTextInsertEvent event(view, offset, change.inserted);
            QAccessible::updateAccessibility(&event);
        }
    }
    announceCaret(view);
}

void LogViewAccessible::announceCaret(LogView* view)
{
    if (!QAccessible::isActive())
        return;
    const LogDocument& document = view->document();
    const LineStore& store = document.store();
    const int caret = toInt(store.offsetOf(document.caret()));
    QAccessibleTextCursorEvent cursor(view, caret);
    QAccessible::updateAccessibility(&cursor);
    if (document.hasSelection()) {
        QAccessibleTextSelectionEvent selection(
            view, toInt(store.offsetOf(document.selectionStart())), toInt(store.offsetOf(document.selectionEnd())));
        selection.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selection);
    }
}

LogView* LogViewAccessible::view() const { return static_cast<LogView*>(widget()); }

void* LogViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LogViewAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value) {
        const LineStore& store = view()->document().store();
        return store.characterCount() <= valueLimit ? store.text() : QString();
    }
    return QAccessibleWidget::text(kind);
}

void LogViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const LogDocument& document = view()->document();
    if (selectionIndex != 0 || !document.hasSelection())
        return;
    *startOffset = toInt(document.store().offsetOf(document.selectionStart()));
    *endOffset = toInt(document.store().offsetOf(document.selectionEnd()));
}

int LogViewAccessible::selectionCount() const { return view()->document().hasSelection() ? 1 : 0; }

void LogViewAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LogViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->document().setCaret(view()->document().caret());
}

void LogViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    LogDocument& document = view()->document();
    document.select(document.store().positionOf(startOffset), document.store().positionOf(endOffset));
}

int LogViewAccessible::cursorPosition() const
{
    const LogDocument& document = view()->document();
    return toInt(document.store().offsetOf(document.caret()));
}

void LogViewAccessible::setCursorPosition(int position)
{
    LogDocument& document = view()->document();
    document.setCaret(document.store().positionOf(position));
}

QString LogViewAccessible::text(int startOffset, int endOffset) const
{
    const LineStore& store = view()->document().store();
    return store.text(store.positionOf(startOffset), store.positionOf(endOffset));
}

// Characters, words and lines are found in the offset's line alone; a line's unit
// includes its line break.
std::pair<int, int> LogViewAccessible::unitAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const LineStore& store = view()->document().store();
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    if (boundaryType == QAccessible::NoBoundary)
        return { 0, count };
    const TextPosition at = store.positionOf(offset);
    const qint64 lineStart = offset - at.column;
    const QString line = store.line(at.line);
    const int lineEnd = toInt(lineStart + line.size());
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        if (at.column >= line.size())
            return { offset, std::min(offset + 1, count) };
        return { offset, toInt(lineStart + motion::nextGrapheme(line, at.column)) };
    case QAccessible::WordBoundary: {
        if (at.column >= line.size())
            return { offset, std::min(offset + 1, count) };
        const motion::Segment word = motion::wordSegment(line, at.column);
        return { toInt(lineStart + word.start), toInt(lineStart + word.end) };
    }
    default:
        return { toInt(lineStart), std::min(lineEnd + 1, count) };
    }
}

QString LogViewAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    const auto [start, end] = unitAt(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString LogViewAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    const int start = unitAt(offset, boundaryType).first;
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString LogViewAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    const int end = unitAt(offset, boundaryType).second;
    if (end >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return QString();
    }
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int LogViewAccessible::characterCount() const { return toInt(view()->document().store().characterCount()); }

QRect LogViewAccessible::characterRect(int offset) const
{
    LogView* v = view();
    const QRect inViewport = v->characterRect(v->document().store().positionOf(offset));
    return QRect(v->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

int LogViewAccessible::offsetAtPoint(const QPoint& point) const
{
    LogView* v = view();
    const QPoint inViewport = v->viewport()->mapFromGlobal(point);
    if (!v->viewport()->rect().contains(inViewport))
        return -1;
    return toInt(v->document().store().offsetOf(v->positionAt(inViewport)));
}

void LogViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const LineStore& store = view()->document().store();
    view()->ensureVisible(store.positionOf(endIndex));
    view()->ensureVisible(store.positionOf(startIndex));
}

QString LogViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One font and colour throughout.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void LogViewAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

void LogViewAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void LogViewAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    LogDocument& document = view()->document();
    document.replace(document.store().positionOf(startOffset), document.store().positionOf(endOffset), text);
}
