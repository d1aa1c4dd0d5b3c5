#include "onelinefield.h"

namespace {

qsizetype firstLineBreak(const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))
            return i;
    }
    return -1;
}

} // namespace

QValidator::State OneLineValidator::validate(QString& input, int& pos) const
{
    const qsizetype cut = firstLineBreak(input);
    if (cut < 0)
        return Acceptable;
    // The field held no line break before, so the first one is in what came in, which
    // ends at the caret: from the break to the caret goes, what followed the caret stays.
    const qsizetype end = pos > cut ? pos : input.size();
    input.remove(cut, end - cut);
    // Anything else on further lines (only a caret before the break leaves some) goes too.
    if (const qsizetype more = firstLineBreak(input, cut); more >= 0)
        input.truncate(more);
    pos = int(cut);
    return Acceptable;
}
