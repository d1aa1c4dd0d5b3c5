// Reads any bytes as a run of edits on the log view's line store with tiny chunks, so
// that chunks are packed and unpacked all the time: log entries appended, text and
// pieces of entries typed anywhere, ranges removed, lines read. After every edit the
// store holds exactly the text of a plain string given the same edits.
#include "logstore/linestore.h"

#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool done() const { return m_at >= m_size; }
    uint32_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t number(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | byte();
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

qsizetype offsetOf(const QString& model, TextPosition at)
{
    qsizetype offset = 0;
    for (qint64 line = 0; line < at.line; ++line)
        offset = model.indexOf(QLatin1Char('\n'), offset) + 1;
    return offset + at.column;
}

// A place in the model's text, never inside a surrogate pair.
TextPosition position(Input& in, const QString& model)
{
    const QStringList lines = model.split(QLatin1Char('\n'));
    const qint64 line = qint64(in.number(2) % uint32_t(lines.size()));
    qsizetype column = qsizetype(in.number(2) % uint32_t(lines[line].size() + 1));
    if (column < lines[line].size() && lines[line][column].isLowSurrogate())
        --column;
    return { line, column };
}

// Pieces that make entries, near-entries and other text when typed in any order.
const QStringList pieces = { QStringLiteral("2015/07/29 09:05:07:042"), QStringLiteral(" size:"),
    QStringLiteral(" delta:"), QStringLiteral(" - Could be a problem here!!!"), QStringLiteral("File Not Found"),
    QStringLiteral("\n"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("-"), QStringLiteral("/"),
    QStringLiteral(":"), QStringLiteral("."), QStringLiteral(" "), QStringLiteral("ä"), QStringLiteral("😀"),
    QStringLiteral("\u060C"), QStringLiteral("x") };

QString entry(Input& in, qint64& time, qint64& size)
{
    // Plain UTC on Qt 6.4 and 6.8 alike, without the constructor that 6.8 deprecates.
    static const QDateTime start = QDateTime::fromString(QStringLiteral("2015-07-29T09:05:07.042Z"), Qt::ISODate);
    time += qint64(int16_t(in.number(2))) * (in.byte() % 4 == 0 ? 100000 : 1);
    const qint64 delta = qint64(int32_t(in.number(4))) >> (in.byte() % 32);
    const bool noGrowth = in.byte() % 4 == 0;
    size += in.byte() % 8 == 0 ? qint64(in.number(2)) : delta;
    const QString separators = in.byte() % 8 == 0 ? QStringLiteral(".:") : QStringLiteral("/:");
    QString stamp = start.addMSecs(time).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss:zzz"));
    stamp.replace(QLatin1Char('/'), separators[0]);
    return stamp + QStringLiteral(" size:%1 delta:%2").arg(size).arg(delta)
        + (noGrowth ? QStringLiteral(" - Could be a problem here!!!") : QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    LineStore store({ .chunkChars = 16 + qsizetype(in.byte() % 200), .hotChunks = 1, .compress = true });
    QString model;
    qint64 time = 0;
    qint64 fileSize = 0;
    for (int step = 0; !in.done() && step < 400; ++step) {
        switch (in.byte() % 5) {
        case 0:
        case 1: {
            const QString line = entry(in, time, fileSize);
            store.appendLine(line);
            model += model.isEmpty() ? line : QLatin1Char('\n') + line;
            break;
        }
        case 2: {
            const TextPosition at = position(in, model);
            QString text;
            for (uint32_t n = in.byte() % 6 + 1; n > 0; --n)
                text += pieces[qsizetype(in.byte() % uint32_t(pieces.size()))];
            store.insert(at, text);
            model.insert(offsetOf(model, at), text);
            break;
        }
        case 3: {
            TextPosition from = position(in, model);
            TextPosition to = position(in, model);
            if (to < from)
                std::swap(from, to);
            store.remove(from, to);
            const qsizetype begin = offsetOf(model, from);
            model.remove(begin, offsetOf(model, to) - begin);
            break;
        }
        default:
            store.line(qint64(in.number(2)) % store.lineCount());
            break;
        }
        if (store.text() != model || store.lineCount() != model.count(QLatin1Char('\n')) + 1)
            std::abort();
    }
    const QStringList lines = model.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (store.line(i) != lines[i])
            std::abort();
    }
    return 0;
}
