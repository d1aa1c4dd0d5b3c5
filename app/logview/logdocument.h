#pragma once

#include "app/logview/undohistory.h"
#include "logstore/linestore.h"

#include <QObject>
#include <QString>

#include <optional>

// What the log view edits, apart from how it is shown: the text, the caret and the
// selection's anchor, and the undo history with its merge rule. Every change of the text
// (an edit, the selection moved or dropped, undo, redo, a log entry) takes one path, and
// every change, of the text or of the caret alone, is told once through changed().
class LogDocument final : public QObject
{
    Q_OBJECT
public:
    using Run = UndoHistory::Run;

    // One change: where the text changed (`removed` at `at` became `inserted`), if it
    // did, and where the caret and the anchor were before.
    struct Change
    {
        enum class Cause { Selection, Edit, Undo, Redo, Entry };
        Cause cause = Cause::Selection;
        TextPosition at;
        QString removed;
        QString inserted;
        // The lines of the text after the change that hold what it wrote, first to last,
        // and how many lines it added (fewer than none: removed). None for a change of
        // the selection alone.
        qint64 firstLine = 0;
        qint64 lastLine = -1;
        qint64 linesAdded = 0;
        // The text's revision after the change: one more at every change of the text.
        quint64 revision = 0;
        TextPosition caretBefore;
        TextPosition anchorBefore;
        bool textChanged() const { return cause != Cause::Selection; }
    };

    explicit LogDocument(QObject* parent = nullptr);
    ~LogDocument() override;

    // The text, to read; it changes only through the calls below.
    const LineStore& store() const { return m_store; }
    qint64 lineCount() const { return m_store.lineCount(); }
    QString text() const { return m_store.text(); }
    quint64 revision() const { return m_revision; }

    TextPosition caret() const { return m_caret; }
    TextPosition anchor() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    TextPosition selectionStart() const { return std::min(m_caret, m_anchor); }
    TextPosition selectionEnd() const { return std::max(m_caret, m_anchor); }
    QString selectedText() const { return m_store.text(selectionStart(), selectionEnd()); }

    // The caret to a place; the anchor stays where it is, or comes along.
    void setCaret(TextPosition caret, bool keepAnchor = false);
    void select(TextPosition anchor, TextPosition caret);
    void selectAll();

    // A log entry: a new last line, the caret at its end. Not a step of the undo history.
    void appendEntry(const QString& line);
    // Replaces the text between the two places (in either order), as a step of the undo
    // history; typing, Backspace and Delete merge with the step before of their run
    // while the caret stays where the last one left it.
    void replace(TextPosition from, TextPosition to, const QString& text, Run run = Run::None);
    void replaceSelection(const QString& text, Run run = Run::None);
    // The selection if there is one, else the text between the two places.
    void removeSelectionOr(TextPosition from, TextPosition to, Run run);
    // Text dropped at a place, and then selected.
    void dropText(TextPosition at, const QString& text);
    // The selection to another place, as one step: the text between the two places and
    // the selection change sides in one replacement.
    void moveSelection(TextPosition to);
    void undo();
    void redo();

    bool isUndoAvailable() const { return m_history.canUndo(); }
    bool isRedoAvailable() const { return m_history.canRedo(); }
    qint64 undoMemory() const { return m_history.memory(); }
    void setUndoLimit(qint64 bytes) { m_history.setLimit(bytes); }

    // Line breaks of any platform become '\n', the one break the text keeps; every edit
    // takes its text so.
    static QString normalizedBreaks(QString text);

signals:
    void changed(const LogDocument::Change& change);

private:
    struct Selection
    {
        TextPosition anchor;
        TextPosition caret;
    };
    struct Edit
    {
        Change::Cause cause;
        TextPosition from;
        TextPosition to;
        QString text;
        Run run = Run::None;
        // The text in [from, to), when the caller has it already.
        std::optional<QString> removed;
        // Where the selection goes; the caret at the end of the new text if not said.
        std::optional<Selection> after;
    };
    void commit(Edit edit);
    void place(Selection selection);

    LineStore m_store;
    UndoHistory m_history;
    TextPosition m_caret;
    TextPosition m_anchor;
    quint64 m_revision = 0;
    // Whether the next typing (or Backspace, or Delete) continues the last step.
    bool m_mergeTyping = false;
};
