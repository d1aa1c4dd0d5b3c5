#include "chunkcoder.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The first byte of a packed chunk says how the rest holds the text.
enum Format : char { formatPlain = 0, formatCompressed = 1, formatCoded = 2 };

// ---- The range coder (LZMA's): 11-bit probabilities, each moving 1/32 of the way
// towards what it saw. Encoder and decoder share one interface, bit(), so that the
// model below is written once: the encoder codes the bit it is given and returns it,
// the decoder returns the bit it reads.

constexpr int probBits = 11;
constexpr uint16_t probHalf = 1 << (probBits - 1);
constexpr int moveBits = 5;
constexpr uint32_t topValue = 1u << 24;

class RangeEncoder
{
public:
    explicit RangeEncoder(QByteArray& out)
        : m_out(out)
    { }

    int bit(uint16_t& probability, int bit)
    {
        const uint32_t bound = (m_range >> probBits) * probability;
        if (bit == 0) {
            m_range = bound;
            probability += ((1 << probBits) - probability) >> moveBits;
        } else {
            m_low += bound;
            m_range -= bound;
            probability -= probability >> moveBits;
        }
        while (m_range < topValue) {
            m_range <<= 8;
            shiftLow();
        }
        return bit;
    }

    void finish()
    {
        for (int i = 0; i < 5; ++i)
            shiftLow();
    }

private:
    void shiftLow()
    {
        if (uint32_t(m_low) < 0xFF000000u || (m_low >> 32) != 0) {
            const auto carry = uint8_t(m_low >> 32);
            uint8_t pending = m_cache;
            do {
                // The very first byte is always 0: it is left out, and the decoder starts without it.
                if (!m_first)
                    m_out.append(char(uint8_t(pending + carry)));
                m_first = false;
                pending = 0xFF;
            } while (--m_cacheSize != 0);
            m_cache = uint8_t(m_low >> 24);
        }
        ++m_cacheSize;
        m_low = (m_low & 0x00FFFFFFu) << 8;
    }

    QByteArray& m_out;
    uint64_t m_low = 0;
    uint32_t m_range = 0xFFFFFFFFu;
    uint8_t m_cache = 0;
    uint64_t m_cacheSize = 1;
    bool m_first = true;
};

class RangeDecoder
{
public:
    RangeDecoder(const uchar* data, const uchar* end)
        : m_data(data)
        , m_end(end)
    {
        for (int i = 0; i < 4; ++i)
            m_code = (m_code << 8) | next();
    }

    int bit(uint16_t& probability, int /*ignored*/)
    {
        const uint32_t bound = (m_range >> probBits) * probability;
        int bit;
        if (m_code < bound) {
            m_range = bound;
            probability += ((1 << probBits) - probability) >> moveBits;
            bit = 0;
        } else {
            m_code -= bound;
            m_range -= bound;
            probability -= probability >> moveBits;
            bit = 1;
        }
        while (m_range < topValue) {
            m_range <<= 8;
            m_code = (m_code << 8) | next();
        }
        return bit;
    }

private:
    uint32_t next() { return m_data < m_end ? *m_data++ : 0; }

    const uchar* m_data;
    const uchar* m_end;
    uint32_t m_range = 0xFFFFFFFFu;
    uint32_t m_code = 0;
};

template <size_t N>
void fillHalf(std::array<uint16_t, N>& probabilities)
{
    probabilities.fill(probHalf);
}

// `bits` bits of value, highest first, each under the probability of the bits before it.
template <class Coder>
uint32_t codeTree(Coder& coder, uint16_t* probabilities, int bits, uint32_t value)
{
    uint32_t node = 1;
    for (int i = bits - 1; i >= 0; --i)
        node = (node << 1) | uint32_t(coder.bit(probabilities[node], int((value >> i) & 1)));
    return node - (1u << bits);
}

// An unsigned number as its length in bits, learnt, then its highest five bits after the
// leading one, learnt per length as a whole, then the others, each learnt per place.
struct NumberModel
{
    static constexpr int treeBits = 5;
    std::array<uint16_t, 128> length;
    std::array<uint16_t, 65 << treeBits> high;
    std::array<uint16_t, 65 * 64> low;
    NumberModel()
    {
        fillHalf(length);
        fillHalf(high);
        fillHalf(low);
    }
};

template <class Coder>
uint64_t codeNumber(Coder& coder, NumberModel& model, uint64_t value)
{
    const int length
        = std::min(64, int(codeTree(coder, model.length.data(), 7, uint32_t(value == 0 ? 0 : std::bit_width(value)))));
    if (length < 2)
        return uint64_t(length);
    const int bits = length - 1;
    const int treeBits = std::min(bits, NumberModel::treeBits);
    const int lowBits = bits - treeBits;
    uint64_t mantissa = uint64_t(codeTree(coder, model.high.data() + (length << NumberModel::treeBits), treeBits,
                            uint32_t(value >> lowBits) & ((1u << treeBits) - 1)))
        << lowBits;
    for (int i = lowBits - 1; i >= 0; --i)
        mantissa |= uint64_t(coder.bit(model.low[size_t(length * 64 + i)], int((value >> i) & 1))) << i;
    return (uint64_t(1) << bits) | mantissa;
}

// Signed numbers with small magnitudes near 0: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
// (unsigned arithmetic: every difference of two 64-bit numbers has a code).
uint64_t zigzag(int64_t value) { return (uint64_t(value) << 1) ^ uint64_t(value >> 63); }
int64_t unzigzag(uint64_t code) { return int64_t((code >> 1) ^ (~(code & 1) + 1)); }
int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }

// ---- The shape of the status log's lines.

constexpr qsizetype stampLength = 23; // "2015/07/29 09:05:07:042"
constexpr char16_t sizeTag[] = u" size:";
constexpr char16_t deltaTag[] = u" delta:";
constexpr char16_t noGrowthSuffix[] = u" - Could be a problem here!!!";
constexpr int64_t dayMs = 86400000;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back
// (H. Hinnant's algorithms).
int64_t daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return int64_t(era) * 146097 + dayOfEra - 719468;
}

struct Civil
{
    int year;
    int month;
    int day;
};

Civil civilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = int(days - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shifted = (5 * dayOfYear + 2) / 153;
    const int day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const int month = shifted < 10 ? shifted + 3 : shifted - 9;
    return { int(yearOfEra + era * 400) + (month <= 2 ? 1 : 0), month, day };
}

// The four-digit years a stamp can hold, in milliseconds since 1970.
const int64_t firstMs = daysFromCivil(0, 1, 1) * dayMs;
const int64_t lastMs = daysFromCivil(10000, 1, 1) * dayMs - 1;

// How a line is coded: as text, as a stamp and text, or as an entry's fields.
enum Coding : uint32_t { textLine = 0, stampedLine = 1, entryLine = 2 };

// One line as the coder sees it. A stamped line is the stamp and text; an entry is the
// stamp and the fields of its message.
struct Fields
{
    uint32_t coding = textLine;
    int64_t time = 0; // milliseconds since 1970, of the local time as written
    char16_t dateSeparator = u'/';
    char16_t timeSeparator = u':';
    bool noGrowth = false;
    int64_t size = 0;
    int64_t delta = 0;
};

bool separatorFits(QChar c) { return !c.isSurrogate() && c != QLatin1Char('\n'); }

bool readDigits(const QChar* at, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = at[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

bool readStamp(QStringView line, Fields& fields)
{
    if (line.size() < stampLength)
        return false;
    const QChar* c = line.data();
    const QChar date = c[4];
    const QChar time = c[13];
    if (c[7] != date || c[10] != QLatin1Char(' ') || c[16] != time || c[19] != time || !separatorFits(date)
        || !separatorFits(time))
        return false;
    int year, month, day, hour, minute, second, ms;
    if (!readDigits(c, 4, year) || !readDigits(c + 5, 2, month) || !readDigits(c + 8, 2, day)
        || !readDigits(c + 11, 2, hour) || !readDigits(c + 14, 2, minute) || !readDigits(c + 17, 2, second)
        || !readDigits(c + 20, 3, ms))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    const int64_t days = daysFromCivil(year, month, day);
    const Civil civil = civilFromDays(days);
    if (civil.year != year || civil.month != month || civil.day != day)
        return false; // 2015/02/30
    fields.time = days * dayMs + ((hour * 60 + minute) * 60 + second) * int64_t(1000) + ms;
    fields.dateSeparator = date.unicode();
    fields.timeSeparator = time.unicode();
    return true;
}

// A number as QString::number writes it: no leading zeros, no "-0". Up to 18 digits,
// which no file size reaches; a longer one (typed, or pasted) is not a number here.
bool readNumber(QStringView text, qsizetype& at, int64_t& value)
{
    const bool negative = at < text.size() && text[at] == QLatin1Char('-');
    if (negative)
        ++at;
    const qsizetype first = at;
    // Unsigned: 19 digits are read to tell that there are more than 18, and 19 digits
    // may exceed the largest signed number.
    uint64_t magnitude = 0;
    while (at < text.size() && at - first < 19 && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'))
        magnitude = magnitude * 10 + uint64_t(text[at++].unicode() - u'0');
    const qsizetype digits = at - first;
    if (digits == 0 || digits > 18 || (digits > 1 && text[first] == QLatin1Char('0')) || (negative && magnitude == 0))
        return false;
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

bool readEntry(QStringView message, Fields& fields)
{
    if (!message.startsWith(QStringView(sizeTag)))
        return false;
    qsizetype at = QStringView(sizeTag).size();
    if (!readNumber(message, at, fields.size))
        return false;
    if (!message.mid(at).startsWith(QStringView(deltaTag)))
        return false;
    at += QStringView(deltaTag).size();
    if (!readNumber(message, at, fields.delta))
        return false;
    const QStringView rest = message.mid(at);
    fields.noGrowth = !rest.isEmpty();
    return rest.isEmpty() || rest == QStringView(noGrowthSuffix);
}

// A line made from its fields in place, appended to the text at once: decoding a chunk
// makes a thousand of them.
class MadeLine
{
public:
    void digits(int value, int width)
    {
        for (int i = width - 1; i >= 0; --i) {
            m_text[m_size + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
        m_size += width;
    }

    void number(int64_t value)
    {
        char16_t digits[24];
        int at = 24;
        // Unsigned, so that the most negative number has a magnitude too.
        uint64_t magnitude = value < 0 ? ~uint64_t(value) + 1 : uint64_t(value);
        do {
            digits[--at] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            digits[--at] = u'-';
        put(QStringView(digits + at, 24 - at));
    }

    void put(char16_t c) { m_text[m_size++] = c; }
    void put(QStringView text)
    {
        std::copy(text.utf16(), text.utf16() + text.size(), m_text + m_size);
        m_size += int(text.size());
    }
    QStringView view() const { return QStringView(m_text, m_size); }

private:
    // A stamp, both tags, two numbers of 20 characters at most and the suffix.
    char16_t m_text[128];
    int m_size = 0;
};

void makeStamp(MadeLine& out, const Fields& fields)
{
    const int64_t time = std::clamp(fields.time, firstMs, lastMs);
    const int64_t days = (time >= 0 ? time : time - (dayMs - 1)) / dayMs;
    const auto ms = int(time - days * dayMs);
    const Civil civil = civilFromDays(days);
    out.digits(civil.year, 4);
    out.put(fields.dateSeparator);
    out.digits(civil.month, 2);
    out.put(fields.dateSeparator);
    out.digits(civil.day, 2);
    out.put(u' ');
    out.digits(ms / 3600000, 2);
    out.put(fields.timeSeparator);
    out.digits(ms / 60000 % 60, 2);
    out.put(fields.timeSeparator);
    out.digits(ms / 1000 % 60, 2);
    out.put(fields.timeSeparator);
    out.digits(ms % 1000, 3);
}

void makeEntryMessage(MadeLine& out, const Fields& fields)
{
    out.put(QStringView(sizeTag));
    out.number(fields.size);
    out.put(QStringView(deltaTag));
    out.number(fields.delta);
    if (fields.noGrowth)
        out.put(QStringView(noGrowthSuffix));
}

// What a line is to the coder: an entry, a stamped line or text, whichever of the first
// two its fields give back exactly.
Fields classify(QStringView line)
{
    Fields fields;
    if (!readStamp(line, fields))
        return fields;
    MadeLine made;
    makeStamp(made, fields);
    if (made.view() != line.left(stampLength))
        return Fields();
    fields.coding = stampedLine;
    Fields entry = fields;
    if (readEntry(line.mid(stampLength), entry)) {
        makeEntryMessage(made, entry);
        if (made.view() == line) {
            entry.coding = entryLine;
            return entry;
        }
    }
    return fields;
}

// ---- What each line is coded against: the line before. Encoder and decoder keep the
// same state, changed only by codeLine.
struct LineModel
{
    std::array<uint16_t, 3 * 4> coding;
    uint16_t separatorsChanged = probHalf;
    NumberModel separator;
    NumberModel firstTime;
    NumberModel step;
    // The time step's difference from the chunk's usual step, after one below, at or above it.
    std::array<NumberModel, 3> stepError;
    std::array<uint16_t, 2> noGrowth { probHalf, probHalf };
    std::array<uint16_t, 2> sameDelta { probHalf, probHalf };
    std::array<NumberModel, 2> delta;
    std::array<uint16_t, 2> sizeFollows { probHalf, probHalf };
    NumberModel sizeError;

    uint32_t previousCoding = textLine;
    bool haveTime = false;
    int64_t time = 0;
    int64_t usualStep = 0;
    int errorContext = 1;
    char16_t dateSeparator = u'/';
    char16_t timeSeparator = u':';
    bool previousNoGrowth = false;
    // The size of the last entry: the next one's size is that plus its delta, as the
    // checks compute it, unless monitoring started anew in between.
    int64_t size = 0;
    std::array<int64_t, 2> lastDelta { 0, 0 };

    LineModel() { fillHalf(coding); }
};

template <class Coder>
void codeLine(Coder& coder, LineModel& model, Fields& line)
{
    line.coding = codeTree(coder, model.coding.data() + model.previousCoding * 4, 2, line.coding);
    if (line.coding > entryLine)
        line.coding = textLine; // only from damaged bytes
    model.previousCoding = line.coding;
    if (line.coding == textLine)
        return;

    const bool changed = line.dateSeparator != model.dateSeparator || line.timeSeparator != model.timeSeparator;
    if (coder.bit(model.separatorsChanged, changed ? 1 : 0)) {
        model.dateSeparator = char16_t(codeNumber(coder, model.separator, line.dateSeparator));
        model.timeSeparator = char16_t(codeNumber(coder, model.separator, line.timeSeparator));
    }
    line.dateSeparator = model.dateSeparator;
    line.timeSeparator = model.timeSeparator;

    if (!model.haveTime) {
        line.time = unzigzag(codeNumber(coder, model.firstTime, zigzag(line.time)));
        model.haveTime = true;
    } else {
        const int64_t expected = wrapAdd(model.time, model.usualStep);
        const int64_t error = unzigzag(
            codeNumber(coder, model.stepError[size_t(model.errorContext)], zigzag(wrapSub(line.time, expected))));
        line.time = wrapAdd(expected, error);
        model.errorContext = error < 0 ? 0 : error == 0 ? 1 : 2;
    }
    model.time = line.time;
    if (line.coding != entryLine)
        return;

    line.noGrowth = coder.bit(model.noGrowth[model.previousNoGrowth ? 1 : 0], line.noGrowth ? 1 : 0) != 0;
    model.previousNoGrowth = line.noGrowth;
    const size_t kindOfCheck = line.noGrowth ? 1 : 0;
    if (coder.bit(model.sameDelta[kindOfCheck], line.delta == model.lastDelta[kindOfCheck] ? 1 : 0))
        line.delta = model.lastDelta[kindOfCheck];
    else
        line.delta = unzigzag(codeNumber(coder, model.delta[kindOfCheck], zigzag(line.delta)));
    model.lastDelta[kindOfCheck] = line.delta;
    const int64_t expected = wrapAdd(model.size, line.delta);
    if (coder.bit(model.sizeFollows[kindOfCheck], line.size == expected ? 1 : 0))
        line.size = expected;
    else
        line.size
            = wrapAdd(expected, unzigzag(codeNumber(coder, model.sizeError, zigzag(wrapSub(line.size, expected)))));
    model.size = line.size;
}

// The step most lines of a chunk are apart: the median of the steps between stamps.
int64_t usualStep(const std::vector<Fields>& lines)
{
    std::vector<int64_t> steps;
    const Fields* previous = nullptr;
    for (const Fields& line : lines) {
        if (line.coding == textLine)
            continue;
        if (previous)
            steps.push_back(wrapSub(line.time, previous->time));
        previous = &line;
    }
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + qsizetype(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

void appendVarint(QByteArray& out, uint64_t value)
{
    while (value >= 0x80) {
        out.append(char(uchar(value | 0x80)));
        value >>= 7;
    }
    out.append(char(uchar(value)));
}

uint64_t readVarint(const uchar*& at, const uchar* end)
{
    uint64_t value = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const uchar byte = *at++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

// UTF-8 with each lone half of a surrogate pair as U+FFFD, one code unit for one, so
// that line lengths stay as they were (QString::toUtf8 writes '?' in Qt 6.4).
QByteArray utf8(const QString& text)
{
    const char16_t* const units = QStringView(text).utf16();
    const auto surrogate = [](char16_t c) { return (c & 0xF800) == 0xD800; };
    if (std::none_of(units, units + text.size(), surrogate))
        return text.toUtf8();
    QString sound = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // a pair, kept
        else if (c.isSurrogate())
            sound[i] = QChar::ReplacementCharacter;
    }
    return sound.toUtf8();
}

QByteArray withFormat(Format format, const QByteArray& bytes)
{
    QByteArray packed;
    packed.reserve(bytes.size() + 1);
    packed.append(char(format));
    packed.append(bytes);
    return packed;
}

} // namespace

QByteArray packChunk(const QString& text, ChunkPacking packing)
{
    if (packing == ChunkPacking::plain)
        return withFormat(formatPlain, utf8(text));

    // Text lines, and the text after the stamp of stamped lines, each ended by '\n'.
    std::vector<Fields> lines;
    QString rest;
    bool coded = false;
    const QStringView all(text);
    for (qsizetype from = 0; from <= all.size();) {
        qsizetype to = all.indexOf(QLatin1Char('\n'), from);
        if (to < 0)
            to = all.size();
        const QStringView line = all.mid(from, to - from);
        lines.push_back(classify(line));
        if (lines.back().coding == textLine)
            rest += line;
        else if (lines.back().coding == stampedLine)
            rest += line.mid(stampLength);
        if (lines.back().coding != entryLine)
            rest += QLatin1Char('\n');
        coded = coded || lines.back().coding != textLine;
        from = to + 1;
    }
    if (!coded)
        return withFormat(formatCompressed, qCompress(utf8(text)));

    QByteArray packed;
    packed.reserve(qsizetype(lines.size()) * 3 + 64);
    packed.append(char(formatCoded));
    appendVarint(packed, lines.size());
    const QByteArray restBytes = utf8(rest);
    const QByteArray restPacked = restBytes.size() > 64 ? qCompress(restBytes) : QByteArray();
    const bool compressRest = !restPacked.isEmpty() && restPacked.size() < restBytes.size();
    packed.append(char(compressRest ? 1 : 0));
    appendVarint(packed, uint64_t(compressRest ? restPacked.size() : restBytes.size()));
    packed.append(compressRest ? restPacked : restBytes);

    LineModel model;
    RangeEncoder encoder(packed);
    model.usualStep = unzigzag(codeNumber(encoder, model.step, zigzag(usualStep(lines))));
    for (Fields& line : lines)
        codeLine(encoder, model, line);
    encoder.finish();
    return packed;
}

QString unpackChunk(const QByteArray& packed, qsizetype sizeHint)
{
    if (packed.isEmpty())
        return QString();
    const QByteArray body = packed.sliced(1);
    switch (packed.front()) {
    case formatPlain:
        return QString::fromUtf8(body);
    case formatCompressed:
        return QString::fromUtf8(qUncompress(body));
    default:
        break;
    }

    const auto* at = reinterpret_cast<const uchar*>(body.constData());
    const uchar* const end = at + body.size();
    const uint64_t count = readVarint(at, end);
    const bool compressRest = at < end && *at++ == 1;
    const auto restSize = qsizetype(std::min<uint64_t>(readVarint(at, end), uint64_t(end - at)));
    const QByteArray restBytes(reinterpret_cast<const char*>(at), restSize);
    at += restSize;
    const QString rest = QString::fromUtf8(compressRest ? qUncompress(restBytes) : restBytes);

    QString text;
    text.reserve(sizeHint);
    qsizetype restAt = 0;
    // The next piece of text, up to its '\n'.
    auto appendRest = [&] {
        qsizetype to = rest.indexOf(QLatin1Char('\n'), restAt);
        if (to < 0)
            to = rest.size();
        text += QStringView(rest).mid(restAt, to - restAt);
        restAt = std::min(to + 1, rest.size());
    };
    LineModel model;
    RangeDecoder decoder(at, end);
    model.usualStep = unzigzag(codeNumber(decoder, model.step, 0));
    for (uint64_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        Fields line;
        codeLine(decoder, model, line);
        if (line.coding != textLine) {
            MadeLine made;
            makeStamp(made, line);
            if (line.coding == entryLine)
                makeEntryMessage(made, line);
            text += made.view();
        }
        if (line.coding != entryLine)
            appendRest();
    }
    return text;
}
