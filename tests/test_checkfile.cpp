#include "monitor/checkfile.h"

#include <gtest/gtest.h>

namespace {

// What one check gives for what the file queries found, against the size seen last.
TEST(CheckFile, VerdictTable)
{
    struct Case
    {
        const char* name;
        qint64 lastSize;
        FileState found;
        CheckResult result;
    };
    const qint64 big = 5LL * 1024 * 1024 * 1024 + 7;
    const QString bad = QStringLiteral(" - Could be a problem here!!!");
    const Case cases[] = {
        { "first check against 0", 0, { true, 5120 }, { "size:5120 delta:5120", Verdict::Good, 5120 } },
        { "empty file first", 0, { true, 0 }, { "size:0 delta:0" + bad, Verdict::Bad, 0 } },
        { "grew", 4096, { true, 5120 }, { "size:5120 delta:1024", Verdict::Good, 5120 } },
        { "equal", 4096, { true, 4096 }, { "size:4096 delta:0" + bad, Verdict::Bad, 4096 } },
        { "smaller", 900, { true, 300 }, { "size:300 delta:-600" + bad, Verdict::Bad, 300 } },
        { "missing: the size seen last stays", 4096, {}, { "File Not Found", std::nullopt, 4096 } },
        { "vanished between queries", 4096, { true, -1 }, { "size:-1 delta:-4097" + bad, Verdict::Bad, -1 } },
        { "reappears empty after -1", -1, { true, 0 }, { "size:0 delta:1", Verdict::Good, 0 } },
        { "above 4 GiB, grew", 4LL << 30, { true, big },
            { QStringLiteral("size:%1 delta:%2").arg(big).arg(big - (4LL << 30)), Verdict::Good, big } },
        { "above 4 GiB, stalled", big, { true, big },
            { QStringLiteral("size:%1 delta:0").arg(big) + bad, Verdict::Bad, big } },
    };
    for (const Case& c : cases) {
        const CheckResult result = checkGrowth(c.found, c.lastSize);
        EXPECT_EQ(result.message, c.result.message) << c.name;
        EXPECT_EQ(result.verdict, c.result.verdict) << c.name;
        EXPECT_EQ(result.size, c.result.size) << c.name;
    }
}

} // namespace
