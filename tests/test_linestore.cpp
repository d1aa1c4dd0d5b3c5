#include "logstore/linestore.h"
#include "tests/testutil.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The plain model the store is checked against: one string, '\n' between lines.
qsizetype offsetOf(const QString& model, TextPosition at)
{
    qsizetype offset = 0;
    for (qint64 line = 0; line < at.line; ++line)
        offset = model.indexOf(QLatin1Char('\n'), offset) + 1;
    return offset + at.column;
}

void expectSame(LineStore& store, const QString& model)
{
    ASSERT_EQ(store.text(), model);
    const QStringList lines = model.split(QLatin1Char('\n'));
    ASSERT_EQ(store.lineCount(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(store.line(i), lines[i]) << "line " << i;
        ASSERT_EQ(store.lineLength(i), lines[i].size()) << "line " << i;
    }
    // Offsets into the whole text, as screen readers ask, both ways.
    ASSERT_EQ(store.characterCount(), model.size());
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < lines.size(); lineStart += lines[i].size() + 1, ++i) {
        for (const qsizetype column : { qsizetype(0), lines[i].size() / 2, lines[i].size() }) {
            const TextPosition at { i, column };
            const qsizetype offset = lineStart + column;
            ASSERT_EQ(store.offsetOf(at), offset) << "line " << i << " column " << column;
            ASSERT_EQ(store.positionOf(offset), at) << "offset " << offset;
        }
    }
}

// Ten lines of ten characters and chunks of 32: three lines to a chunk.
QString tenLines()
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("line %1 abc").arg(i).left(10);
    return lines.join(QLatin1Char('\n'));
}

LineStore::Options small() { return { .chunkChars = 32, .hotChunks = 1, .compress = true }; }

TEST(LineStore, StartsAsOneEmptyLineAndAppendsLines)
{
    LineStore store(small());
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(store.lineCount(), 1);
    EXPECT_EQ(store.line(0), QString());
    store.appendLine(QStringLiteral("first"));
    expectSame(store, QStringLiteral("first"));
    store.appendLine(QString());
    store.appendLine(QStringLiteral("third"));
    expectSame(store, QStringLiteral("first\n\nthird"));
    EXPECT_EQ(store.end(), (TextPosition { 2, 5 }));
}

TEST(LineStore, EditsMatchAPlainString)
{
    struct Case
    {
        const char* name;
        bool insert;
        TextPosition from;
        TextPosition to; // removals only
        const char* text; // insertions only
    };
    const Case cases[] = {
        { "insert inside a line", true, { 4, 3 }, {}, "XYZ" },
        { "insert at a line start", true, { 3, 0 }, {}, "start " },
        { "insert at a line end", true, { 5, 10 }, {}, " end" },
        { "insert at the very end", true, { 9, 10 }, {}, "!" },
        { "insert line breaks", true, { 1, 4 }, {}, "a\nb\n\nc" },
        { "insert a break at a chunk's last line end", true, { 2, 10 }, {}, "\n" },
        { "insert a long text that splits its chunk", true, { 4, 2 }, {},
            "0123456789\n0123456789\n0123456789\n0123456789\n0123456789\n0123456789\n0123456789 " },
        { "insert a last line without a break", true, { 9, 10 }, {}, "\nno break at the end" },
        { "remove inside a line", false, { 2, 1 }, { 2, 6 }, nullptr },
        { "remove a line break", false, { 6, 10 }, { 7, 0 }, nullptr },
        { "remove the break between two chunks", false, { 2, 10 }, { 3, 0 }, nullptr },
        { "remove across chunks, joining them", false, { 1, 3 }, { 8, 7 }, nullptr },
        { "remove whole lines at the end", false, { 6, 10 }, { 9, 10 }, nullptr },
        { "remove everything", false, { 0, 0 }, { 9, 10 }, nullptr },
        { "remove backwards", false, { 5, 2 }, { 4, 8 }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store(small());
        QString model = tenLines();
        for (const QString& line : model.split(QLatin1Char('\n')))
            store.appendLine(line);
        ASSERT_GT(store.stats().chunks, 2);
        if (c.insert) {
            const QString text = QString::fromUtf8(c.text);
            const TextPosition end = store.insert(c.from, text);
            model.insert(offsetOf(model, c.from), text);
            EXPECT_EQ(offsetOf(model, end), offsetOf(model, c.from) + text.size());
        } else {
            store.remove(c.from, c.to);
            const qsizetype a = offsetOf(model, std::min(c.from, c.to));
            model.remove(a, offsetOf(model, std::max(c.from, c.to)) - a);
        }
        expectSame(store, model);
        // Appending after the edit still makes a new last line.
        store.appendLine(QStringLiteral("after"));
        model += model.isEmpty() ? QStringLiteral("after") : QStringLiteral("\nafter");
        expectSame(store, model);
        EXPECT_EQ(store.text({ 0, 0 }, store.end()), model);
    }
}

TEST(LineStore, FindsLineNAmongManyChunksAndTheLongestLine)
{
    LineStore store({ .chunkChars = 256, .hotChunks = 2, .compress = false });
    constexpr int count = 200000;
    for (int i = 0; i < count; ++i)
        store.appendLine(QStringLiteral("line %1").arg(i));
    EXPECT_GT(store.stats().chunks, 5000);
    EXPECT_EQ(store.lineCount(), count);
    for (const int n : { 0, 1, 17, 4095, 99999, 150001, count - 2, count - 1 })
        EXPECT_EQ(store.line(n), QStringLiteral("line %1").arg(n));
    // Offsets at a line far down, counted without decoding the chunks before it.
    qint64 offset = 0;
    for (int i = 0; i < 150001; ++i)
        offset += QStringLiteral("line %1").arg(i).size() + 1;
    EXPECT_EQ(store.offsetOf({ 150001, 3 }), offset + 3);
    EXPECT_EQ(store.positionOf(offset + 3), (TextPosition { 150001, 3 }));
    EXPECT_EQ(store.positionOf(offset - 1), (TextPosition { 150000, 11 }));
    EXPECT_EQ(store.longestLine(), 100000);
    // An edit in the middle shifts the lines after it.
    store.insert({ 1000, 0 }, QStringLiteral("new\n"));
    EXPECT_EQ(store.line(1000), QStringLiteral("new"));
    EXPECT_EQ(store.line(1001), QStringLiteral("line 1000"));
    EXPECT_EQ(store.line(count), QStringLiteral("line %1").arg(count - 1));
    store.insert({ 5, 2 }, QString(300, QLatin1Char('w')));
    EXPECT_EQ(store.longestLine(), 5);
    EXPECT_EQ(store.longestLineLength(), 306);
    store.remove({ 5, 0 }, { 5, 306 });
    EXPECT_EQ(store.longestLine(), 100001);
}

TEST(LineStore, ColdChunksComeBackByteForByte)
{
    // Lines in several scripts, with characters outside the BMP and combining marks.
    const QStringList samples
        = { QStringLiteral("/home/ольга/записи/день.dat"), QStringLiteral("/数据/记录器/今天.log"),
              QStringLiteral("size:5120 delta:1024 🙂 e\u0301"), QStringLiteral("ascii only"), QString() };
    for (const bool compress : { true, false }) {
        SCOPED_TRACE(compress ? "compressed" : "plain UTF-8");
        LineStore store({ .chunkChars = 1024, .hotChunks = 1, .compress = compress });
        QStringList model;
        for (int i = 0; i < 5000; ++i) {
            model << samples[i % samples.size()] + QString::number(i);
            store.appendLine(model.last());
        }
        const LineStore::Stats stats = store.stats();
        EXPECT_LE(stats.hotChunks, 2);
        EXPECT_GT(stats.chunks, 50);
        const qint64 utf8 = model.join(QLatin1Char('\n')).toUtf8().size();
        if (compress)
            EXPECT_LT(stats.packedBytes * 3, utf8);
        else
            EXPECT_GT(stats.packedBytes * 10, utf8 * 9);
        expectSame(store, model.join(QLatin1Char('\n')));
    }
}

// A lone half of a surrogate pair (pasted, say) reads as U+FFFD once its chunk went
// cold, in a line of the same length; the lines around it are untouched.
TEST(LineStore, ALoneSurrogateHalfComesBackAsAReplacementCharacter)
{
    for (const bool compress : { true, false }) {
        SCOPED_TRACE(compress ? "compressed" : "plain UTF-8");
        LineStore store({ .chunkChars = 64, .hotChunks = 1, .compress = compress });
        QStringList model;
        for (int i = 0; i < 40; ++i) {
            QString line = QStringLiteral("line %1 🙂").arg(i);
            if (i == 3)
                line += QChar(0xD83D);
            model << line;
            store.appendLine(line);
        }
        ASSERT_GT(store.stats().chunks, 4);
        model[3].back() = QChar::ReplacementCharacter;
        expectSame(store, model.join(QLatin1Char('\n')));
    }
}

TEST(LineStore, RandomEditsMatchAPlainString)
{
    QRandomGenerator random(4711);
    const QStringList alphabet = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "), QStringLiteral("\n"),
        QStringLiteral("\n"), QStringLiteral("ä"), QStringLiteral("😀") };
    LineStore store({ .chunkChars = 24, .hotChunks = 2, .compress = true });
    QString model;
    auto randomPosition = [&] {
        const QStringList lines = model.split(QLatin1Char('\n'));
        const qint64 line = random.bounded(int(lines.size()));
        qsizetype column = random.bounded(int(lines[line].size()) + 1);
        // Never inside a surrogate pair: the store keeps text, not lone code units.
        if (column < lines[line].size() && lines[line][column].isLowSurrogate())
            --column;
        return TextPosition { line, column };
    };
    for (int step = 0; step < 3000; ++step) {
        const int kind = random.bounded(10);
        if (kind < 5) {
            QString text;
            for (int n = random.bounded(1, kind == 0 ? 80 : 6); n > 0; --n)
                text += alphabet[random.bounded(int(alphabet.size()))];
            const TextPosition at = randomPosition();
            store.insert(at, text);
            model.insert(offsetOf(model, at), text);
        } else if (kind < 8) {
            const TextPosition a = randomPosition();
            const TextPosition b = kind == 7 ? randomPosition() : a;
            TextPosition to = std::max(a, b);
            if (kind != 7) {
                const QString line = model.split(QLatin1Char('\n'))[to.line];
                to.column = std::min<qsizetype>(to.column + 3, line.size());
                if (to.column < line.size() && line[to.column].isLowSurrogate())
                    ++to.column;
            }
            const TextPosition from = std::min(a, b);
            store.remove(from, to);
            const qsizetype begin = offsetOf(model, from);
            model.remove(begin, offsetOf(model, to) - begin);
        } else {
            const QString line = QStringLiteral("entry %1").arg(step);
            store.appendLine(line);
            model += model.isEmpty() ? line : QLatin1Char('\n') + line;
        }
        ASSERT_EQ(store.text(), model) << "step " << step;
        ASSERT_EQ(store.lineCount(), model.count(QLatin1Char('\n')) + 1) << "step " << step;
        if (step % 100 == 0)
            expectSame(store, model);
    }
    expectSame(store, model);
}

// Entries as the status log writes them, a second apart, the file growing by 60,000 to
// 70,000 bytes and staying at every tenth check.
QStringList entries(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList lines;
    const QDateTime start(QDate(2015, 7, 29), QTime(23, 59, 30, 42), QTimeZone::utc());
    qint64 size = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 delta = i % 10 == 9 ? 0 : random.bounded(60000, 70001);
        size += delta;
        const QDateTime at = start.addMSecs(qint64(i) * 1000 + random.bounded(-1, 2));
        lines << at.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss:zzz"))
                + QStringLiteral(" size:%1 delta:%2%3")
                      .arg(size)
                      .arg(delta)
                      .arg(delta == 0 ? QStringLiteral(" - Could be a problem here!!!") : QString());
    }
    return lines;
}

// Cold chunks hold the log's entries as fields; every line, entry or not, comes back as
// it was, among entries before and after it.
TEST(LineStore, EveryKindOfLineComesBackFromACodedChunk)
{
    struct Case
    {
        const char* name;
        QStringList lines;
    };
    const Case cases[] = {
        { "growth and no growth",
            { QStringLiteral("2015/07/29 09:05:07:042 size:5120 delta:1024"),
                QStringLiteral("2015/07/29 09:05:08:043 size:5120 delta:0 - Could be a problem here!!!") } },
        { "file not found between entries", { QStringLiteral("2015/07/29 09:05:09:041 File Not Found") } },
        { "a stamp alone, and with a space",
            { QStringLiteral("2015/07/29 09:05:07:042"), QStringLiteral("2015/07/29 09:05:07:042 ") } },
        { "other separators",
            { QStringLiteral("2015.07.29 14:05:09:123 size:1 delta:1"),
                QStringLiteral("2015-07-29 14.05.09.123 size:2 delta:1"),
                QStringLiteral("2015\u060C07\u060C29 14\u066B05\u066B09\u066B123 size:3 delta:1") } },
        { "a smaller file, a new start",
            { QStringLiteral("2015/07/29 09:05:07:042 size:100 delta:-5000 - Could be a problem here!!!"),
                QStringLiteral("2015/07/29 09:05:07:042 size:4096 delta:4096"),
                QStringLiteral("2015/07/29 09:05:07:042 size:0 delta:0 - Could be a problem here!!!") } },
        { "numbers at the ends",
            { QStringLiteral("9999/12/31 23:59:59:999 size:999999999999999999 delta:-999999999999999999 - Could be a "
                             "problem here!!!"),
                QStringLiteral("0000/01/01 00:00:00:000 size:0 delta:0"),
                QStringLiteral("2016/02/29 12:00:00:000 size:1 delta:1") } },
        { "time going back and leaping forward",
            { QStringLiteral("2015/07/29 09:00:00:000 size:1 delta:1"),
                QStringLiteral("2014/01/01 00:00:00:000 size:2 delta:1"),
                QStringLiteral("2020/12/31 13:46:40:001 size:3 delta:1") } },
        { "not quite entries",
            { QStringLiteral("2015/07/29 09:05:07:042 size:1234567890123456789 delta:1"),
                QStringLiteral("2015/07/29 09:05:07:042 size:0042 delta:1"),
                QStringLiteral("2015/07/29 09:05:07:042 size:1 delta:-0"),
                QStringLiteral("2015/07/29 09:05:07:042 size:1 delta:1 - Could be a problem here!!"),
                QStringLiteral("2015/07/29 09:05:07:042 size:1 delta:1 - Could be a problem here!!! "),
                QStringLiteral("2015/07/29 09:05:07:042 size: 1 delta:1"),
                QStringLiteral("2015/07/29 09:05:07:042 size:+1 delta:1"),
                QStringLiteral("2015/07/29 09:05:07:042 size:1delta:1"),
                QStringLiteral("2015/07/29 09:05:07:042 size:1 delta:") } },
        { "not quite stamps",
            { QStringLiteral("2015/02/30 09:05:07:042 size:1 delta:1"),
                QStringLiteral("2015/13/01 09:05:07:042 size:1 delta:1"),
                QStringLiteral("2015/07/29 24:00:00:000 size:1 delta:1"),
                QStringLiteral("2015/07/29 09:60:00:000 size:1 delta:1"),
                QStringLiteral("2015/07/29 09:05:60:000 size:1 delta:1"),
                QStringLiteral("2015/07-29 09:05:07:042 size:1 delta:1"),
                QStringLiteral("2015/07/29 09:05.07:042 size:1 delta:1"),
                QStringLiteral("2015/07/29T09:05:07:042 size:1 delta:1"),
                QStringLiteral("15/07/29 09:05:07:042 size:1 delta:1"),
                QStringLiteral("2015/07/29 09:05:07:42 size:1 delta:1"), QStringLiteral("2015/07/29 09:05:07:0421"),
                QStringLiteral("2015/07/29 09:05:07:04") } },
        { "separators outside the basic plane",
            { QStringLiteral("2015\U0001F642\U0001F64207\U0001F64229 09:05:07:042 size:1 delta:1") } },
        { "text of any kind",
            { QString(), QStringLiteral(" "), QStringLiteral("typed by hand"), QStringLiteral("Привет, מה שלום"),
                QStringLiteral("😀 e\u0301"), QString(300, QLatin1Char('x')), QStringLiteral("size:1 delta:1") } },
    };
    const QStringList around = entries(40, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store({ .chunkChars = 512, .hotChunks = 1, .compress = true });
        QStringList model;
        // The case's lines among entries, often enough to fill several chunks, so that
        // they fall at different places in a chunk.
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < round * 3 + 1; ++i)
                model << around[i];
            model << c.lines;
            for (int i = round * 3 + 1; i < around.size(); ++i)
                model << around[i];
        }
        for (const QString& line : model)
            store.appendLine(line);
        ASSERT_GT(store.stats().chunks, 8);
        expectSame(store, model.join(QLatin1Char('\n')));
        // Each chunk read again and let go cold, so that it is packed a second time.
        for (qint64 line = 0; line < store.lineCount(); line += 5)
            store.line(line);
        expectSame(store, model.join(QLatin1Char('\n')));
    }
}

// The entries' fields are what a cold chunk holds: some two bytes an entry, where zlib
// needs eleven.
TEST(LineStore, KeepsEntriesAsTheirFields)
{
    LineStore store;
    const QStringList lines = entries(20000, 11);
    for (const QString& line : lines)
        store.appendLine(line);
    const LineStore::Stats stats = store.stats();
    EXPECT_GT(stats.chunks, 10);
    EXPECT_LT(double(stats.packedBytes) / double(lines.size()), 2.5);
    expectSame(store, lines.join(QLatin1Char('\n')));
}

// Edits inside coded chunks (an entry cut in two, a line typed in, entries taken out
// across chunks), each taken back as the view's undo does: the text is right at every
// step, and once taken back the chunks are coded as before.
TEST(LineStore, EditsInCodedChunksAndTheirUndo)
{
    struct Case
    {
        const char* name;
        TextPosition from;
        TextPosition to; // equal: an insertion
        const char* text;
    };
    const Case cases[] = {
        { "a character inside an entry's number", { 500, 30 }, { 500, 30 }, "7" },
        { "a separator changed", { 700, 4 }, { 700, 5 }, "." },
        { "a line typed between entries", { 900, 0 }, { 900, 0 }, "checked the recorder\n" },
        { "an entry cut in two", { 1100, 23 }, { 1100, 23 }, "\n" },
        { "the suffix taken off", { 1209, 53 }, { 1209, 60 }, "" },
        { "entries taken out across chunks", { 300, 10 }, { 2500, 31 }, "" },
        { "entries replaced by pasted text", { 1000, 0 }, { 1900, 0 }, "pasted\nfrom elsewhere\n" },
        { "two lines joined", { 1500, 40 }, { 1501, 0 }, "" },
    };
    const QStringList lines = entries(4000, 13);
    const QString original = lines.join(QLatin1Char('\n'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store({ .chunkChars = 4096, .hotChunks = 1, .compress = true });
        for (const QString& line : lines)
            store.appendLine(line);
        const qint64 packedBefore = store.stats().packedBytes;
        QString model = original;
        const QString removed = store.text(c.from, c.to);
        store.remove(c.from, c.to);
        const TextPosition end = store.insert(c.from, QString::fromUtf8(c.text));
        const qsizetype at = offsetOf(model, c.from);
        model.replace(at, offsetOf(model, c.to) - at, QString::fromUtf8(c.text));
        expectSame(store, model);
        // Undo: the inserted text out, the removed text back in.
        store.remove(c.from, end);
        store.insert(c.from, removed);
        expectSame(store, original);
        // Every chunk cold again: packed as small as before the edit, give or take the
        // chunks the edit cut differently.
        for (qint64 line = 0; line < store.lineCount(); line += 50)
            store.line(line);
        store.line(0);
        EXPECT_LT(store.stats().packedBytes, packedBefore + packedBefore / 4);
        expectSame(store, original);
    }
}

} // namespace
