#include "logstore/chunkcoder.h"
#include "monitor/checkfile.h"
#include "monitor/statuslog.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString withHalves(const char16_t* text) { return QString::fromUtf16(text); }

// Numbers an entry's fields cannot hold, typed or pasted into the view: the line comes
// back as it was, as text.
TEST(ChunkCoder, NumbersBeyondSixtyFourBitsComeBackAsText)
{
    const char* const lines[] = {
        "2026/12/17 15:08:51:549 size:9223372036854775808 delta:1",
        "2026/12/17 15:08:51:549 size:9999999999999999999 delta:1",
        "2026/12/17 15:08:51:549 size:1 delta:-9223372036854775809",
        "2026/12/17 15:08:51:549 size:1 delta:-9999999999999999999 - Could be a problem here!!!",
        "2026/12/17 15:08:51:549 size:123456789012345678901234567890 delta:1",
        "2026/12/17 15:08:51:549 size:9223372036854775807 delta:-9223372036854775808",
    };
    for (const char* line : lines) {
        const QString text = QString::fromLatin1(line);
        // Alone, and between two entries that are coded as fields.
        const QString among = QStringLiteral("2026/12/17 15:08:50:549 size:10 delta:10\n") + text
            + QStringLiteral("\n2026/12/17 15:08:52:549 size:11 delta:1");
        for (const QString& chunk : { text, among })
            EXPECT_EQ(unpackChunk(packChunk(chunk, ChunkPacking::compressed)), chunk) << line;
    }
}

// A lone half of a surrogate pair becomes U+FFFD in every way a chunk is packed, one code
// unit for one; a whole pair stays whole.
TEST(ChunkCoder, LoneSurrogateHalvesComeBackAsReplacementCharacters)
{
    struct Case
    {
        const char* name;
        QString text;
        QString back;
    };
    const QString entry = QStringLiteral("2015/07/29 09:05:07:042 size:5120 delta:1024\n");
    const Case cases[] = {
        { "a high half at the end", withHalves(u"abc\xD83D"), withHalves(u"abc\xFFFD") },
        { "a low half at the start",
            withHalves(u"\xDE42"
                       u"abc"),
            withHalves(u"\xFFFD"
                       u"abc") },
        { "a high half before a letter",
            withHalves(u"a\xD83D"
                       u"b"),
            withHalves(u"a\xFFFD"
                       u"b") },
        { "halves in the wrong order", withHalves(u"\xDE42\xD83D"), withHalves(u"\xFFFD\xFFFD") },
        { "a high half before a pair", withHalves(u"\xD83D\xD83D\xDE42"), withHalves(u"\xFFFD\xD83D\xDE42") },
        { "halves on two lines", withHalves(u"\xD83D\n\xDE42"), withHalves(u"\xFFFD\n\xFFFD") },
        { "a pair", QStringLiteral("a🙂b"), QStringLiteral("a🙂b") },
        // A coded chunk keeps the text after a stamp, and other lines, as UTF-8 too.
        { "after a stamp, among entries", entry + withHalves(u"2015/07/29 09:05:08:042 \xD83D"),
            entry + withHalves(u"2015/07/29 09:05:08:042 \xFFFD") },
        { "a text line among entries", entry + withHalves(u"x\xDE42"), entry + withHalves(u"x\xFFFD") },
    };
    for (const Case& c : cases) {
        for (const ChunkPacking packing : { ChunkPacking::plain, ChunkPacking::compressed }) {
            const QString back = unpackChunk(packChunk(c.text, packing));
            EXPECT_EQ(back, c.back) << c.name << (packing == ChunkPacking::plain ? ", plain" : ", compressed");
        }
    }
}

// The status log's lines, as its writer makes them, are what the coder keeps as fields:
// a changed message would otherwise fall back to text, at five times the memory. In the
// layout of a coded chunk (chunkcoder.h), the text kept beside the fields is empty for
// entries, and holds only the message of a stamped line.
TEST(ChunkCoder, TheStatusLogsLinesPackAsTheirFields)
{
    struct Check
    {
        qint64 lastSize;
        FileState found;
    };
    const qint64 big = 5LL * 1024 * 1024 * 1024 + 7;
    const Check checks[]
        = { { 0, { true, 5120 } }, { 5120, { true, 5120 } }, { 900, { true, 300 } }, { 4096, { true, -1 } },
              { -1, { true, 0 } }, { 4LL << 30, { true, big } }, { big, { true, big } }, { 0, { true, 0 } } };
    const Separators separators[] = { {}, { U'.', U':' }, { U'-', U'.' }, { U'\u060C', U'\u066B' } };
    // Past midnight, and into a new year.
    const QDateTime start(QDate(2015, 12, 31), QTime(23, 59, 58, 7));
    for (const Separators& separator : separators) {
        QStringList lines;
        for (int i = 0; i < 100; ++i) {
            const Check& check = checks[i % std::size(checks)];
            lines << logLine(start.addMSecs(i * 1001), separator, checkGrowth(check.found, check.lastSize).message);
        }
        const QByteArray packed = packChunk(lines.join(QLatin1Char('\n')), ChunkPacking::compressed);
        ASSERT_GE(packed.size(), 4);
        EXPECT_EQ(packed[0], 2) << "coded";
        EXPECT_EQ(packed[1], 100) << "lines";
        EXPECT_EQ(packed[3], 0) << "bytes of text beside the fields: " << qPrintable(lines.first());
        EXPECT_EQ(unpackChunk(packed), lines.join(QLatin1Char('\n')));

        const QString notFound = logLine(start, separator, checkGrowth(FileState(), 0).message);
        const QByteArray stamped = packChunk(notFound, ChunkPacking::compressed);
        ASSERT_GE(stamped.size(), 4);
        EXPECT_EQ(stamped[0], 2) << "coded";
        EXPECT_EQ(stamped.mid(4, stamped[3]), notFound.mid(23).toUtf8() + "\n") << qPrintable(notFound);
    }
}

} // namespace
