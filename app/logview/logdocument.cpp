#include "app/logview/logdocument.h"

#include <algorithm>

LogDocument::LogDocument(QObject* parent)
    : QObject(parent)
{ }

LogDocument::~LogDocument() = default;

QString LogDocument::normalizedBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// Every move of the caret or the anchor that is not an edit comes here: it ends a run of
// typing.
void LogDocument::place(Selection selection)
{
    Change change;
    change.revision = m_revision;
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
    const qint64 linesBefore = m_store.lineCount();
    TextPosition end;
    if (edit.cause == Change::Cause::Entry) {
        change.at = m_store.end();
        m_history.entryAppended();
        const TextPosition start = m_store.appendLine(edit.text);
        // The store says where the entry starts; between the old end and there lies its
        // line break, if it has one.
        change.inserted = start == change.at ? edit.text : QLatin1Char('\n') + edit.text;
        change.firstLine = start.line;
        end = m_store.end();
    } else {
        change.at = edit.from;
        change.removed = edit.removed ? *edit.removed : m_store.text(edit.from, edit.to);
        change.inserted = edit.text;
        change.firstLine = edit.from.line;
        const bool emptyBefore = m_store.isEmpty();
        m_store.remove(edit.from, edit.to);
        end = m_store.insert(edit.from, edit.text);
        if (edit.cause == Change::Cause::Edit) {
            m_history.record({ edit.from, change.removed, edit.text, m_caret, m_anchor }, edit.run, emptyBefore,
                m_store.isEmpty(), m_mergeTyping);
        }
    }
    change.lastLine = end.line;
    change.linesAdded = m_store.lineCount() - linesBefore;
    change.revision = ++m_revision;
    const Selection after = edit.after.value_or(Selection { end, end });
    m_anchor = m_store.clamp(after.anchor);
    m_caret = m_store.clamp(after.caret);
    // Only typing, Backspace and Delete run on; a line break ends a run, as in other
    // editors.
    m_mergeTyping
        = edit.cause == Change::Cause::Edit && edit.run != Run::None && !edit.text.contains(QLatin1Char('\n'));
    emit changed(change);
}

void LogDocument::appendEntry(const QString& line)
{
    commit({ Change::Cause::Entry, {}, {}, line, Run::None, std::nullopt, std::nullopt });
}

void LogDocument::replace(TextPosition from, TextPosition to, const QString& text, Run run)
{
    from = m_store.clamp(from);
    to = m_store.clamp(to);
    if (from > to)
        std::swap(from, to);
    const QString normalized = normalizedBreaks(text);
    if (from == to && normalized.isEmpty())
        return;
    commit({ Change::Cause::Edit, from, to, normalized, run, std::nullopt, std::nullopt });
}

void LogDocument::replaceSelection(const QString& text, Run run)
{
    replace(selectionStart(), selectionEnd(), text, run);
}

void LogDocument::removeSelectionOr(TextPosition from, TextPosition to, Run run)
{
    if (hasSelection())
        replaceSelection(QString(), Run::None);
    else
        replace(from, to, QString(), run);
}

void LogDocument::dropText(TextPosition at, const QString& text)
{
    const QString dropped = normalizedBreaks(text);
    if (dropped.isEmpty())
        return;
    at = m_store.clamp(at);
    commit({ Change::Cause::Edit, at, at, dropped, Run::None, QString(), Selection { at, endOfInsert(at, dropped) } });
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
        const TextPosition anchor = endOfInsert(start, between);
        commit({ Change::Cause::Edit, start, to, between + moved, Run::None, moved + between,
            Selection { anchor, endOfInsert(anchor, moved) } });
    } else {
        const QString between = m_store.text(to, start);
        commit({ Change::Cause::Edit, to, end, moved + between, Run::None, between + moved,
            Selection { to, endOfInsert(to, moved) } });
    }
}

void LogDocument::undo()
{
    const auto step = m_history.undo();
    if (!step) {
        m_mergeTyping = false;
        return;
    }
    commit({ Change::Cause::Undo, step->at, endOfInsert(step->at, step->inserted), step->removed, Run::None,
        step->inserted, Selection { step->anchorBefore, step->caretBefore } });
}

void LogDocument::redo()
{
    const auto step = m_history.redo();
    if (!step) {
        m_mergeTyping = false;
        return;
    }
    commit({ Change::Cause::Redo, step->at, endOfInsert(step->at, step->removed), step->inserted, Run::None,
        step->removed, std::nullopt });
}
