#include "undohistory.h"

namespace {

// Texts from this size on are compressed; typing runs stay below it and merge cheaply.
constexpr qsizetype packFrom = 4096;

} // namespace

void UndoHistory::Text::set(const QString& text)
{
    m_breakAfter = false;
    m_packed = text.size() >= packFrom;
    if (m_packed) {
        m_plain = QString();
        m_data = qCompress(text.toUtf8());
        m_data.squeeze();
    } else {
        m_plain = text;
        m_plain.squeeze();
        m_data = QByteArray();
    }
}

QString UndoHistory::Text::get() const
{
    if (!m_packed)
        return m_plain;
    QString text = QString::fromUtf8(qUncompress(m_data));
    if (m_breakAfter)
        text += QLatin1Char('\n');
    return text;
}

void UndoHistory::Text::appendBreak()
{
    if (m_packed)
        m_breakAfter = true;
    else
        m_plain += QLatin1Char('\n');
}

qint64 UndoHistory::Text::bytes() const { return m_packed ? m_data.capacity() : m_plain.capacity() * 2; }

qint64 UndoHistory::Record::bytes() const { return qint64(sizeof(Record)) + removed.bytes() + inserted.bytes(); }

UndoHistory::UndoHistory(qint64 limit)
    : m_limit(limit)
{ }

void UndoHistory::record(const Step& step, Run run, bool emptyBefore, bool emptyAfter, bool mayMerge)
{
    for (const Record& record : m_redo)
        m_bytes -= record.bytes();
    m_redo.clear();
    Record* last = m_undo.empty() ? nullptr : &m_undo.back();
    const bool merge = mayMerge && last && last->run == run && run != Run::None && !last->removed.isPacked()
        && !last->inserted.isPacked()
        && ((run == Run::Typing && step.removed.isEmpty() && endOfInsert(last->at, last->inserted.get()) == step.at)
            || (run == Run::Backspace && endOfInsert(step.at, step.removed) == last->at)
            || (run == Run::Delete && step.at == last->at));
    if (merge) {
        m_bytes -= last->bytes();
        if (run == Run::Typing) {
            last->inserted.set(last->inserted.get() + step.inserted);
        } else if (run == Run::Backspace) {
            last->removed.set(step.removed + last->removed.get());
            last->at = step.at;
        } else {
            last->removed.set(last->removed.get() + step.removed);
        }
        last->emptyAfter = emptyAfter;
        m_bytes += last->bytes();
    } else {
        m_undo.push_back({ step.at, Text(step.removed), Text(step.inserted), step.caretBefore, step.anchorBefore, run,
            emptyBefore, emptyAfter });
        m_bytes += m_undo.back().bytes();
    }
    m_anyEmpty = m_anyEmpty || emptyBefore || emptyAfter;
    trim();
}

UndoHistory::Step UndoHistory::stepOf(const Record& record) const
{
    return { record.at, record.removed.get(), record.inserted.get(), record.caretBefore, record.anchorBefore };
}

std::optional<UndoHistory::Step> UndoHistory::undo()
{
    if (m_undo.empty())
        return std::nullopt;
    m_redo.push_back(std::move(m_undo.back()));
    m_undo.pop_back();
    return stepOf(m_redo.back());
}

std::optional<UndoHistory::Step> UndoHistory::redo()
{
    if (m_redo.empty())
        return std::nullopt;
    m_undo.push_back(std::move(m_redo.back()));
    m_redo.pop_back();
    return stepOf(m_undo.back());
}

void UndoHistory::entryAppended()
{
    if (!m_anyEmpty)
        return;
    // Every state the history can reach now ends with the entry on a line of its own;
    // an empty state became the entry alone. Once patched, no state is empty any more.
    auto patch = [this](Record& record) {
        m_bytes -= record.bytes();
        if (record.emptyBefore)
            record.inserted.appendBreak();
        if (record.emptyAfter)
            record.removed.appendBreak();
        record.emptyBefore = record.emptyAfter = false;
        m_bytes += record.bytes();
    };
    for (Record& record : m_undo)
        patch(record);
    for (Record& record : m_redo)
        patch(record);
    m_anyEmpty = false;
    trim();
}

void UndoHistory::setLimit(qint64 bytes)
{
    m_limit = bytes;
    trim();
}

// Drops steps until the history fits: the oldest steps that could be undone first, and
// only when none of those is left, the steps that could be redone, the last to be
// redone first.
void UndoHistory::trim()
{
    while (m_bytes > m_limit && !m_undo.empty()) {
        m_bytes -= m_undo.front().bytes();
        m_undo.pop_front();
    }
    while (m_bytes > m_limit && !m_redo.empty()) {
        m_bytes -= m_redo.front().bytes();
        m_redo.erase(m_redo.begin());
    }
}
