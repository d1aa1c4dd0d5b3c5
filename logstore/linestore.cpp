#include "linestore.h"

#include "logstore/chunkcoder.h"

#include <QStringView>

#include <algorithm>

struct LineStore::Hot
{
    QString text;
    // Where each line starts in text.
    std::vector<qsizetype> starts { 0 };
    // The packed bytes no longer match the text.
    bool dirty = false;
    quint64 lastUse = 0;
};

struct LineStore::Chunk
{
    qint64 lines = 1;
    qsizetype chars = 0;
    qsizetype longest = 0;
    qint64 longestAt = 0;
    QByteArray packed;
    std::unique_ptr<Hot> hot;
};

namespace {

void findStarts(const QString& text, std::vector<qsizetype>& starts)
{
    starts.assign(1, 0);
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == QLatin1Char('\n'))
            starts.push_back(i + 1);
    }
}

qsizetype lineLengthIn(const QString& text, const std::vector<qsizetype>& starts, size_t line)
{
    const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    return end - starts[line];
}

} // namespace

TextPosition endOfInsert(TextPosition at, QStringView text)
{
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0)
        return { at.line, at.column + text.size() };
    return { at.line + text.count(QLatin1Char('\n')), text.size() - lastBreak - 1 };
}

LineStore::LineStore()
    : LineStore(Options())
{ }

LineStore::LineStore(Options options)
    : m_options(options)
{
    m_options.chunkChars = std::max<qsizetype>(m_options.chunkChars, 16);
    m_options.hotChunks = std::max(m_options.hotChunks, 1);
    auto chunk = makeChunk(QString());
    m_hot.push_back(chunk.get());
    m_chunks.push_back(std::move(chunk));
    m_firstLine.push_back(0);
    m_firstChar.push_back(0);
    m_firstLineValid = 1;
}

std::unique_ptr<LineStore::Chunk> LineStore::makeChunk(const QString& text)
{
    auto chunk = std::make_unique<Chunk>();
    chunk->hot = std::make_unique<Hot>();
    chunk->hot->text = text;
    chunk->hot->dirty = true;
    chunk->chars = text.size();
    return chunk;
}

// What every edit keeps true: the chunks' counts add up, a decoded chunk's counts are
// its text's, and the index has an entry per chunk.
void LineStore::checkIndex() const
{
#ifndef QT_NO_DEBUG
    qint64 lines = 0;
    for (const auto& chunk : m_chunks) {
        lines += chunk->lines;
        if (chunk->hot) {
            Q_ASSERT(chunk->lines == qint64(chunk->hot->starts.size()));
            Q_ASSERT(chunk->chars == chunk->hot->text.size());
        }
        Q_ASSERT(!chunk->hot || std::find(m_hot.begin(), m_hot.end(), chunk.get()) != m_hot.end());
    }
    Q_ASSERT(lines == m_lines);
    Q_ASSERT(m_firstLine.size() == m_chunks.size());
    Q_ASSERT(m_firstLineValid <= qsizetype(m_chunks.size()));
#endif
}

LineStore::~LineStore() = default;

bool LineStore::isEmpty() const { return m_chunks.size() == 1 && m_chunks.front()->chars == 0; }

TextPosition LineStore::end() const { return { m_lines - 1, lineLength(m_lines - 1) }; }

QByteArray LineStore::pack(const QString& text) const
{
    QByteArray packed = packChunk(text, m_options.compress ? ChunkPacking::compressed : ChunkPacking::plain);
    // The conversions leave room for the worst case, up to three times the text.
    packed.squeeze();
    return packed;
}

QString LineStore::peek(const Chunk& chunk) const
{
    if (chunk.hot)
        return chunk.hot->text;
    return unpackChunk(chunk.packed, chunk.chars);
}

void LineStore::refreshIndex() const
{
    const qsizetype count = qsizetype(m_chunks.size());
    m_firstChar.resize(m_chunks.size());
    for (qsizetype i = std::max<qsizetype>(m_firstLineValid, 1); i < count; ++i) {
        m_firstLine[i] = m_firstLine[i - 1] + m_chunks[i - 1]->lines;
        // The line break between two chunks counts.
        m_firstChar[i] = m_firstChar[i - 1] + m_chunks[i - 1]->chars + 1;
    }
    m_firstLineValid = count;
}

LineStore::Place LineStore::locate(qint64 line) const
{
    line = std::clamp<qint64>(line, 0, m_lines - 1);
    refreshIndex();
    const auto it = std::upper_bound(m_firstLine.begin(), m_firstLine.end(), line);
    const qsizetype index = qsizetype(it - m_firstLine.begin()) - 1;
    return { index, line - m_firstLine[index] };
}

LineStore::Hot& LineStore::thaw(Chunk& chunk) const
{
    if (!chunk.hot) {
        auto hot = std::make_unique<Hot>();
        hot->text = peek(chunk);
        findStarts(hot->text, hot->starts);
        chunk.hot = std::move(hot);
        m_hot.push_back(&chunk);
    }
    chunk.hot->lastUse = ++m_clock;
    coolDown(&chunk);
    return *chunk.hot;
}

// Lets the least recently used chunks go cold until no more than the allowed number
// are decoded; the last chunk and the one in use stay.
void LineStore::coolDown(const Chunk* keep) const
{
    const Chunk* last = m_chunks.back().get();
    while (qsizetype(m_hot.size()) > m_options.hotChunks + 1) {
        auto oldest = m_hot.end();
        for (auto it = m_hot.begin(); it != m_hot.end(); ++it) {
            if (*it == keep || *it == last)
                continue;
            if (oldest == m_hot.end() || (*it)->hot->lastUse < (*oldest)->hot->lastUse)
                oldest = it;
        }
        if (oldest == m_hot.end())
            return;
        freeze(**oldest);
    }
}

void LineStore::freeze(Chunk& chunk) const
{
    if (!chunk.hot)
        return;
    if (chunk.hot->dirty)
        chunk.packed = pack(chunk.hot->text);
    chunk.hot.reset();
    m_hot.erase(std::find(m_hot.begin(), m_hot.end(), &chunk));
}

void LineStore::forget(Chunk& chunk)
{
    if (chunk.hot)
        m_hot.erase(std::find(m_hot.begin(), m_hot.end(), &chunk));
}

// After an edit of a hot chunk: its counts from its text, the index past it stale.
void LineStore::recount(qsizetype index)
{
    Chunk& chunk = *m_chunks[index];
    Hot& hot = *chunk.hot;
    findStarts(hot.text, hot.starts);
    hot.dirty = true;
    chunk.packed = QByteArray();
    chunk.lines = qint64(hot.starts.size());
    chunk.chars = hot.text.size();
    chunk.longest = 0;
    chunk.longestAt = 0;
    for (size_t i = 0; i < hot.starts.size(); ++i) {
        const qsizetype length = lineLengthIn(hot.text, hot.starts, i);
        if (length > chunk.longest) {
            chunk.longest = length;
            chunk.longestAt = qint64(i);
        }
    }
    m_firstLineValid = std::min(m_firstLineValid, index + 1);
    m_longestValid = false;
}

// Splits a chunk that grew past twice the chunk size at line breaks, and joins a small
// chunk with a neighbour, so that every chunk stays near the chunk size.
void LineStore::rebalance(qsizetype index)
{
    const qsizetype target = m_options.chunkChars;
    Chunk& chunk = *m_chunks[index];
    if (chunk.chars > 2 * target) {
        const QString text = chunk.hot->text;
        std::vector<std::unique_ptr<Chunk>> pieces;
        qsizetype from = 0;
        while (from <= text.size()) {
            const qsizetype cut = text.size() - from > 2 * target ? text.indexOf(QLatin1Char('\n'), from + target) : -1;
            const qsizetype to = cut < 0 ? text.size() : cut;
            pieces.push_back(makeChunk(text.mid(from, to - from)));
            from = to + 1;
        }
        forget(chunk);
        m_chunks.erase(m_chunks.begin() + index);
        const qsizetype count = qsizetype(pieces.size());
        for (qsizetype i = 0; i < count; ++i) {
            m_hot.push_back(pieces[i].get());
            m_chunks.insert(m_chunks.begin() + index + i, std::move(pieces[i]));
            m_firstLine.push_back(0);
            m_firstLineValid = std::min(m_firstLineValid, index + 1);
            recount(index + i);
            // A long paste: the pieces go cold at once, except the last chunk of all.
            if (index + i + 1 < qsizetype(m_chunks.size()))
                freeze(*m_chunks[index + i]);
        }
        m_firstLine.resize(m_chunks.size());
        coolDown(nullptr);
        checkIndex();
        return;
    }
    if (chunk.chars >= target / 4 || m_chunks.size() == 1)
        return;
    const qsizetype left = index + 1 < qsizetype(m_chunks.size()) ? index : index - 1;
    Chunk& first = *m_chunks[left];
    Chunk& second = *m_chunks[left + 1];
    if (first.chars + 1 + second.chars > target)
        return;
    const QString joined = peek(first) + QLatin1Char('\n') + peek(second);
    forget(second);
    m_chunks.erase(m_chunks.begin() + left + 1);
    m_firstLine.resize(m_chunks.size());
    Hot& hot = thaw(first);
    hot.text = joined;
    recount(left);
    checkIndex();
}

QString LineStore::line(qint64 n) const
{
    const Place place = locate(n);
    const Hot& hot = thaw(*m_chunks[place.chunk]);
    return hot.text.mid(hot.starts[place.line], lineLengthIn(hot.text, hot.starts, place.line));
}

qsizetype LineStore::lineLength(qint64 n) const
{
    const Place place = locate(n);
    const Hot& hot = thaw(*m_chunks[place.chunk]);
    return lineLengthIn(hot.text, hot.starts, place.line);
}

TextPosition LineStore::clamp(TextPosition position) const
{
    position.line = std::clamp<qint64>(position.line, 0, m_lines - 1);
    position.column = std::clamp<qsizetype>(position.column, 0, lineLength(position.line));
    return position;
}

qint64 LineStore::characterCount() const
{
    refreshIndex();
    return m_firstChar.back() + m_chunks.back()->chars;
}

qint64 LineStore::offsetOf(TextPosition position) const
{
    position = clamp(position);
    const Place place = locate(position.line);
    const Hot& hot = thaw(*m_chunks[place.chunk]);
    return m_firstChar[place.chunk] + hot.starts[place.line] + position.column;
}

TextPosition LineStore::positionOf(qint64 offset) const
{
    refreshIndex();
    offset = std::clamp<qint64>(offset, 0, characterCount());
    const auto it = std::upper_bound(m_firstChar.begin(), m_firstChar.end(), offset);
    const qsizetype index = qsizetype(it - m_firstChar.begin()) - 1;
    const qint64 firstLine = m_firstLine[index];
    const qint64 local = offset - m_firstChar[index];
    const Hot& hot = thaw(*m_chunks[index]);
    const auto line = std::upper_bound(hot.starts.begin(), hot.starts.end(), local) - hot.starts.begin() - 1;
    return { firstLine + line, qsizetype(local - hot.starts[size_t(line)]) };
}

QString LineStore::text() const
{
    QString all;
    qint64 size = 0;
    for (const auto& chunk : m_chunks)
        size += chunk->chars + 1;
    all.reserve(size);
    for (const auto& chunk : m_chunks) {
        if (chunk != m_chunks.front())
            all += QLatin1Char('\n');
        all += peek(*chunk);
    }
    return all;
}

QString LineStore::text(TextPosition from, TextPosition to) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const Place a = locate(from.line);
    const Place b = locate(to.line);
    QString result;
    for (qsizetype i = a.chunk; i <= b.chunk; ++i) {
        const QString text = peek(*m_chunks[i]);
        qsizetype begin = 0;
        qsizetype end = text.size();
        if (i == a.chunk || i == b.chunk) {
            std::vector<qsizetype> starts;
            findStarts(text, starts);
            if (i == a.chunk)
                begin = starts[a.line] + from.column;
            if (i == b.chunk)
                end = starts[b.line] + to.column;
        }
        if (i != a.chunk)
            result += QLatin1Char('\n');
        result += QStringView(text).mid(begin, end - begin);
    }
    return result;
}

TextPosition LineStore::appendLine(const QString& line)
{
    const bool empty = isEmpty();
    const TextPosition start = empty ? TextPosition {} : TextPosition { m_lines, 0 };
    if (line.contains(QLatin1Char('\n'))) {
        insert(end(), empty ? line : QLatin1Char('\n') + line);
        return start;
    }
    Chunk* last = m_chunks.back().get();
    if (empty) {
        last->hot->text = line;
    } else if (last->chars >= m_options.chunkChars) {
        // The last chunk is full: the line starts the next one.
        auto chunk = makeChunk(line);
        last = chunk.get();
        m_hot.push_back(last);
        m_chunks.push_back(std::move(chunk));
        m_firstLine.push_back(m_lines);
        m_firstChar.resize(m_chunks.size());
        if (m_firstLineValid == qsizetype(m_chunks.size()) - 1) {
            const qsizetype previous = m_firstLineValid - 1;
            m_firstChar.back() = m_firstChar[previous] + m_chunks[previous]->chars + 1;
            ++m_firstLineValid;
        }
        ++m_lines;
        coolDown(nullptr);
    } else {
        Hot& hot = *last->hot;
        hot.text += QLatin1Char('\n');
        hot.starts.push_back(hot.text.size());
        hot.text += line;
        ++m_lines;
    }
    Hot& hot = *last->hot;
    hot.dirty = true;
    hot.lastUse = ++m_clock;
    if (!last->packed.isNull())
        last->packed = QByteArray();
    const qint64 local = qint64(hot.starts.size()) - 1;
    last->lines = local + 1;
    last->chars = hot.text.size();
    if (local == 0 || line.size() > last->longest) {
        last->longest = line.size();
        last->longestAt = local;
    }
    if (m_longestValid && line.size() > m_longest) {
        m_longest = line.size();
        m_longestAt = m_lines - 1;
    }
    return start;
}

TextPosition LineStore::insert(TextPosition at, const QString& text)
{
    at = clamp(at);
    if (text.isEmpty())
        return at;
    const Place place = locate(at.line);
    Hot& hot = thaw(*m_chunks[place.chunk]);
    hot.text.insert(hot.starts[place.line] + at.column, text);
    const TextPosition end = endOfInsert(at, text);
    m_lines += end.line - at.line;
    recount(place.chunk);
    rebalance(place.chunk);
    return end;
}

void LineStore::remove(TextPosition from, TextPosition to)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to)
        return;
    const Place a = locate(from.line);
    const Place b = locate(to.line);
    if (a.chunk == b.chunk) {
        Hot& hot = thaw(*m_chunks[a.chunk]);
        const qsizetype begin = hot.starts[a.line] + from.column;
        hot.text.remove(begin, hot.starts[b.line] + to.column - begin);
    } else {
        // The head of the first chunk and the tail of the last one become one chunk.
        QString head = peek(*m_chunks[a.chunk]);
        const QString tail = peek(*m_chunks[b.chunk]);
        std::vector<qsizetype> starts;
        findStarts(head, starts);
        head.truncate(starts[a.line] + from.column);
        findStarts(tail, starts);
        head += QStringView(tail).mid(starts[b.line] + to.column);
        for (qsizetype i = a.chunk + 1; i <= b.chunk; ++i)
            forget(*m_chunks[i]);
        m_chunks.erase(m_chunks.begin() + a.chunk + 1, m_chunks.begin() + b.chunk + 1);
        m_firstLine.resize(m_chunks.size());
        thaw(*m_chunks[a.chunk]).text = head;
    }
    m_lines -= to.line - from.line;
    recount(a.chunk);
    rebalance(a.chunk);
    checkIndex();
}

qsizetype LineStore::longestLineLength() const
{
    longestLine();
    return m_longest;
}

qint64 LineStore::longestLine() const
{
    if (!m_longestValid) {
        refreshIndex();
        m_longest = 0;
        m_longestAt = 0;
        for (size_t i = 0; i < m_chunks.size(); ++i) {
            if (m_chunks[i]->longest > m_longest) {
                m_longest = m_chunks[i]->longest;
                m_longestAt = m_firstLine[i] + m_chunks[i]->longestAt;
            }
        }
        m_longestValid = true;
    }
    return m_longestAt;
}

LineStore::Stats LineStore::stats() const
{
    Stats stats;
    stats.chunks = qsizetype(m_chunks.size());
    stats.hotChunks = qsizetype(m_hot.size());
    for (const auto& chunk : m_chunks) {
        stats.chars += chunk->chars;
        if (!chunk->hot || !chunk->hot->dirty)
            stats.packedBytes += chunk->packed.size();
    }
    return stats;
}
