#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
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

// Where `text` ends once inserted at `at`.
TextPosition endOfInsert(TextPosition at, QStringView text);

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
    TextPosition end() const;

    // Reading changes no text, though it may decode a chunk and let another go cold.
    QString line(qint64 n) const;
    qsizetype lineLength(qint64 n) const;
    QString text() const;
    QString text(TextPosition from, TextPosition to) const;

    // A new last line, after a line break; into an empty text it becomes the first line,
    // with no line break before it. Returns where the new line starts: what lies between
    // the text's end before and that place is the line break, if there is one.
    TextPosition appendLine(const QString& line);
    // '\n' separates lines; any other character is kept as it is. Returns the end of
    // the inserted text.
    TextPosition insert(TextPosition at, const QString& text);
    void remove(TextPosition from, TextPosition to);

    // A position inside the text: the line and the column clamped to what exists.
    TextPosition clamp(TextPosition position) const;

    // Places as offsets into the whole text, '\n' counting as one character, as screen
    // readers count: found through a per-chunk count, decoding only the chunk concerned.
    qint64 characterCount() const;
    qint64 offsetOf(TextPosition position) const;
    TextPosition positionOf(qint64 offset) const;

    // The longest line, in UTF-16 code units, and its number (the first of equals).
    qsizetype longestLineLength() const;
    qint64 longestLine() const;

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
    Place locate(qint64 line) const;
    // Brings the per-chunk index (first line and first character of each chunk) up to date.
    void refreshIndex() const;
    // One new chunk holding the text, decoded.
    static std::unique_ptr<Chunk> makeChunk(const QString& text);
    void checkIndex() const;
    Hot& thaw(Chunk& chunk) const;
    QString peek(const Chunk& chunk) const;
    void coolDown(const Chunk* keep) const;
    void freeze(Chunk& chunk) const;
    void forget(Chunk& chunk);
    // A decoded chunk's counts taken again from its text after an edit.
    void recount(qsizetype index);
    void rebalance(qsizetype index);
    QByteArray pack(const QString& text) const;

    Options m_options;
    // The chunks' text; which are decoded is a cache that readers change too.
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    // The first line of each chunk; entries from m_firstLineValid on are stale. Rebuilt
    // by readers when needed, as is the longest line.
    mutable std::vector<qint64> m_firstLine;
    mutable std::vector<qint64> m_firstChar;
    mutable qsizetype m_firstLineValid = 0;
    mutable std::vector<Chunk*> m_hot;
    qint64 m_lines = 1;
    mutable quint64 m_clock = 0;
    mutable qsizetype m_longest = 0;
    mutable qint64 m_longestAt = 0;
    mutable bool m_longestValid = true;
};
