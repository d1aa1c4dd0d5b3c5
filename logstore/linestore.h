#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <memory>
#include <vector>

// A place in the text: a line and a column counted in UTF-16 code units of that line.
struct TextPosition
{
    qint64 line = 0;
    qsizetype column = 0;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The text of a log view that may run to many millions of lines. Lines are kept in
// chunks of about chunkChars characters; a line never spans two chunks. A few chunks
// are kept decoded ("hot"): the last one, where lines are appended, and the ones read
// or edited most recently. All others are packed (chunkcoder.h): the status log's
// entries as their fields, any other line as UTF-8 text; with `compress` off, all as
// plain UTF-8. Finding line N walks a per-chunk index; an edit costs at most the size
// of the chunks it touches, never the size of the whole text. Being UTF-8 when cold, the text
// keeps characters, not lone halves of a surrogate pair (those become U+FFFD); the view
// never splits a pair.
class LineStore final
{
public:
    struct Options
    {
        qsizetype chunkChars = 64 * 1024;
        // Decoded chunks kept besides the last one.
        int hotChunks = 4;
        bool compress = true;
    };

    LineStore();
    explicit LineStore(Options options);
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Always at least one: an empty text is one empty line.
    qint64 lineCount() const { return m_lines; }
    bool isEmpty() const;
    TextPosition end();

    // Readers are not const: they may decode a chunk and let another go cold.
    QString line(qint64 n);
    qsizetype lineLength(qint64 n);
    QString text();
    QString text(TextPosition from, TextPosition to);

    // A new last line; into an empty text it becomes the first line.
    void appendLine(const QString& line);
    // '\n' separates lines; any other character is kept as it is. Returns the end of
    // the inserted text.
    TextPosition insert(TextPosition at, const QString& text);
    void remove(TextPosition from, TextPosition to);

    // A position inside the text: the line and the column clamped to what exists.
    TextPosition clamp(TextPosition position);

    // Places as offsets into the whole text, '\n' counting as one character, as screen
    // readers count: found through a per-chunk count, decoding only the chunk concerned.
    qint64 characterCount();
    qint64 offsetOf(TextPosition position);
    TextPosition positionOf(qint64 offset);

    // The longest line, in UTF-16 code units, and its number (the first of equals).
    qsizetype longestLineLength();
    qint64 longestLine();

    struct Stats
    {
        qsizetype chunks = 0;
        qsizetype hotChunks = 0;
        qint64 packedBytes = 0;
        qint64 chars = 0;
    };
    Stats stats() const;

private:
    struct Hot;
    struct Chunk;

    struct Place
    {
        qsizetype chunk;
        qint64 line;
    };
    Place locate(qint64 line);
    // Brings the per-chunk index (first line and first character of each chunk) up to date.
    void refreshIndex();
    // One new chunk holding the text, decoded.
    static std::unique_ptr<Chunk> makeChunk(const QString& text);
    void checkIndex() const;
    Hot& thaw(Chunk& chunk);
    QString peek(const Chunk& chunk) const;
    void coolDown(const Chunk* keep);
    void freeze(Chunk& chunk);
    void forget(Chunk& chunk);
    void changed(qsizetype index);
    void rebalance(qsizetype index);
    QByteArray pack(const QString& text) const;

    Options m_options;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    // The first line of each chunk; entries from m_firstLineValid on are stale.
    std::vector<qint64> m_firstLine;
    std::vector<qint64> m_firstChar;
    qsizetype m_firstLineValid = 0;
    std::vector<Chunk*> m_hot;
    qint64 m_lines = 1;
    quint64 m_clock = 0;
    qsizetype m_longest = 0;
    qint64 m_longestAt = 0;
    bool m_longestValid = true;
};
