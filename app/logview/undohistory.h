#pragma once

#include "logstore/linestore.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

// The log view's undo and redo history. A step replaces the text `removed` at `at` with
// `inserted`; steps of one run of typing, or of Backspace or Delete, merge into one.
// Log entries are not steps: they are appended under the history, which stays true to
// the text by treating every state it can return to as having those entries after it.
// The history's memory is bounded: large texts are kept compressed, and the oldest steps
// are dropped first when the whole would exceed the limit.
class UndoHistory final
{
public:
    // The run of like edits that a step may join: typing, Backspace or Delete; None for
    // an edit that stands alone.
    enum class Run { Typing, Backspace, Delete, None };
    struct Step
    {
        TextPosition at;
        QString removed;
        QString inserted;
        TextPosition caretBefore;
        TextPosition anchorBefore;
    };

    // 16 MiB: with compression, Select All and Delete of a month of entries (which the
    // store keeps in under 10 MiB) can still be taken back.
    static constexpr qint64 defaultLimit = 16 << 20;

    explicit UndoHistory(qint64 limit = defaultLimit);

    // An edit of the text, which was empty before it or is empty after it as said.
    // Merged into the last step when both belong to one run and `mayMerge`.
    void record(const Step& step, Run run, bool emptyBefore, bool emptyAfter, bool mayMerge);
    // The step to take back (it moves to the redo side), or none.
    std::optional<Step> undo();
    std::optional<Step> redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    // A log entry was appended. Every state the history can reach gets it as the store
    // appends one (LineStore::appendLine): after a line break, or, into an empty state,
    // as its only line; so a step to or from an empty state now ends its text with the
    // line break that the entry has in every other state.
    void entryAppended();

    void setLimit(qint64 bytes);
    qint64 memory() const { return m_bytes; }

private:
    // A text kept as it is, or as compressed UTF-8 once it is large.
    class Text
    {
    public:
        Text() = default;
        explicit Text(const QString& text) { set(text); }
        void set(const QString& text);
        QString get() const;
        // A line break after the text, without packing it anew.
        void appendBreak();
        bool isPacked() const { return m_packed; }
        qint64 bytes() const;

    private:
        QString m_plain;
        QByteArray m_data;
        bool m_packed = false;
        bool m_breakAfter = false;
    };
    struct Record
    {
        TextPosition at;
        Text removed;
        Text inserted;
        TextPosition caretBefore;
        TextPosition anchorBefore;
        Run run;
        bool emptyBefore;
        bool emptyAfter;
        qint64 bytes() const;
    };

    Step stepOf(const Record& record) const;
    void trim();

    std::deque<Record> m_undo;
    std::vector<Record> m_redo;
    qint64 m_limit;
    qint64 m_bytes = 0;
    bool m_anyEmpty = false;
};
