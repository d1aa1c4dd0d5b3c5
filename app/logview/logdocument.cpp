#include "app/logview/logdocument.h"

#include "app/logview/motion.h"

#include <algorithm>

using motion::endOf;
using motion::normalizedBreaks;

LogDocument::LogDocument(QObject* parent)
    : QObject(parent)
{ }

LogDocument::~LogDocument() = default;

// Every move of the caret or the anchor that is not an edit comes here: it ends a run of
// typing.
void LogDocument::place(Selection selection)
{
    Change change;
    change.caretBefore = m_caret;
    change.anchorBefore = m_anchor;
    m_anchor = m_store.clamp(selection.anchor);
    m_caret = m_store.clamp(selection.caret);
    m_mergeTyping = false;
    emit changed(change);
}

void LogDocument::setCaret(TextPosition caret, bool keepAnchor) { place({ keepAnchor ? m_anchor : caret, caret }); }

void LogDocument::select(TextPosition anchor, TextPosition caret) { place({ anchor, caret }); }

void LogDocument::selectAll() { place({ {}, m_store.end() }); }

// The one way the text changes. The history records the user's edits (undo and redo move
// its steps themselves; entries go under it), and the change is told once, with the
// caret and the anchor already where they go.
void LogDocument::commit(Edit edit)
{
    Change change;
    change.cause = edit.cause;
    change.caretBefore = m_caret;
    change.anchorBefore = m_anchor;
    TextPosition end;
    if (edit.cause == Change::Cause::Entry) {
        change.at = m_store.end();
        // After the line break that the entry brings, unless the text was empty.
        change.inserted = m_store.isEmpty() ? edit.text : QLatin1Char('\n') + edit.text;
        m_history.entryAppended();
        m_store.appendLine(edit.text);
        end = m_store.end();
    } else {
        change.at = edit.from;
        change.removed = edit.removed ? *edit.removed : m_store.text(edit.from, edit.to);
        change.inserted = edit.text;
        const bool emptyBefore = m_store.isEmpty();
        m_store.remove(edit.from, edit.to);
        end = m_store.insert(edit.from, edit.text);
        if (edit.cause == Change::Cause::Edit) {
            m_history.record({ edit.from, change.removed, edit.text, m_caret, m_anchor }, edit.kind, emptyBefore,
                m_store.isEmpty(), m_mergeTyping);
        }
    }
    const Selection after = edit.after.value_or(Selection { end, end });
    m_anchor = m_store.clamp(after.anchor);
    m_caret = m_store.clamp(after.caret);
    // Only typing, Backspace and Delete run on; a line break ends a run, as in other
    // editors.
    m_mergeTyping
        = edit.cause == Change::Cause::Edit && edit.kind != Kind::Other && !edit.text.contains(QLatin1Char('\n'));
    emit changed(change);
}

void LogDocument::appendEntry(const QString& line)
{
    commit({ Change::Cause::Entry, {}, {}, line, Kind::Other, std::nullopt, std::nullopt });
}

void LogDocument::replace(TextPosition from, TextPosition to, const QString& text, Kind kind)
{
    from = m_store.clamp(from);
    to = m_store.clamp(to);
    if (from > to)
        std::swap(from, to);
    const QString normalized = normalizedBreaks(text);
    if (from == to && normalized.isEmpty())
        return;
    commit({ Change::Cause::Edit, from, to, normalized, kind, std::nullopt, std::nullopt });
}

void LogDocument::replaceSelection(const QString& text, Kind kind)
{
    replace(selectionStart(), selectionEnd(), text, kind);
}

void LogDocument::removeSelectionOr(TextPosition from, TextPosition to, Kind kind)
{
    if (hasSelection())
        replaceSelection(QString(), Kind::Other);
    else
        replace(from, to, QString(), kind);
}

void LogDocument::dropText(TextPosition at, const QString& text)
{
    const QString dropped = normalizedBreaks(text);
    if (dropped.isEmpty())
        return;
    at = m_store.clamp(at);
    commit({ Change::Cause::Edit, at, at, dropped, Kind::Other, QString(), Selection { at, endOf(at, dropped) } });
}

void LogDocument::moveSelection(TextPosition to)
{
    const TextPosition start = selectionStart();
    const TextPosition end = selectionEnd();
    to = m_store.clamp(to);
    if (start == end || (to >= start && to <= end))
        return;
    const QString moved = m_store.text(start, end);
    if (to > end) {
        const QString between = m_store.text(end, to);
        const TextPosition anchor = endOf(start, between);
        commit({ Change::Cause::Edit, start, to, between + moved, Kind::Other, moved + between,
            Selection { anchor, endOf(anchor, moved) } });
    } else {
        const QString between = m_store.text(to, start);
        commit({ Change::Cause::Edit, to, end, moved + between, Kind::Other, between + moved,
            Selection { to, endOf(to, moved) } });
    }
}

void LogDocument::undo()
{
    const auto step = m_history.undo();
    if (!step) {
        m_mergeTyping = false;
        return;
    }
    commit({ Change::Cause::Undo, step->at, endOf(step->at, step->inserted), step->removed, Kind::Other, step->inserted,
        Selection { step->anchorBefore, step->caretBefore } });
}

void LogDocument::redo()
{
    const auto step = m_history.redo();
    if (!step) {
        m_mergeTyping = false;
        return;
    }
    commit({ Change::Cause::Redo, step->at, endOf(step->at, step->removed), step->inserted, Kind::Other, step->removed,
        std::nullopt });
}
