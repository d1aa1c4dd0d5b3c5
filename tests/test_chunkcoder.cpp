#include "logstore/chunkcoder.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace
