#include "motion.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace motion {

namespace {

enum class CharClass { Space, Word, Other };

CharClass classOf(QChar c)
{
    if (c.isSpace())
        return CharClass::Space;
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark() || c.isSurrogate())
        return CharClass::Word;
    return CharClass::Other;
}

} // namespace

qsizetype nextGrapheme(const QString& text, qsizetype column)
{
    const qsizetype length = std::min<qsizetype>(32, text.size() - column);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + column, length);
    const qsizetype next = finder.toNextBoundary();
    return column + (next > 0 ? next : length);
}

qsizetype previousGrapheme(const QString& text, qsizetype column)
{
    const qsizetype start = std::max<qsizetype>(0, column - 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + start, column - start);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous >= 0 ? start + previous : start;
}

TextPosition endOf(TextPosition at, const QString& text)
{
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0)
        return { at.line, at.column + text.size() };
    return { at.line + text.count(QLatin1Char('\n')), text.size() - lastBreak - 1 };
}

TextPosition nextCharacter(LineStore& store, TextPosition at)
{
    const QString text = store.line(at.line);
    if (at.column < text.size())
        return { at.line, nextGrapheme(text, at.column) };
    return at.line + 1 < store.lineCount() ? TextPosition { at.line + 1, 0 } : at;
}

TextPosition previousCharacter(LineStore& store, TextPosition at, bool codePoint)
{
    if (at.column == 0)
        return at.line > 0 ? TextPosition { at.line - 1, store.lineLength(at.line - 1) } : at;
    const QString text = store.line(at.line);
    if (!codePoint)
        return { at.line, previousGrapheme(text, at.column) };
    const qsizetype back = at.column >= 2 && text[at.column - 1].isLowSurrogate() ? 2 : 1;
    return { at.line, at.column - back };
}

// Past the rest of this word (or run of punctuation) and the blanks after it.
TextPosition nextWord(LineStore& store, TextPosition at)
{
    const QString text = store.line(at.line);
    if (at.column >= text.size())
        return nextCharacter(store, at);
    qsizetype c = at.column;
    const CharClass first = classOf(text[c]);
    if (first != CharClass::Space) {
        while (c < text.size() && classOf(text[c]) == first)
            ++c;
    }
    while (c < text.size() && classOf(text[c]) == CharClass::Space)
        ++c;
    return { at.line, c };
}

// Back over blanks, then to the start of the word before them.
TextPosition previousWord(LineStore& store, TextPosition at)
{
    if (at.column == 0)
        return previousCharacter(store, at, false);
    const QString text = store.line(at.line);
    qsizetype c = at.column;
    while (c > 0 && classOf(text[c - 1]) == CharClass::Space)
        --c;
    if (c > 0) {
        const CharClass kind = classOf(text[c - 1]);
        while (c > 0 && classOf(text[c - 1]) == kind)
            --c;
    }
    return { at.line, c };
}

std::pair<TextPosition, TextPosition> wordAt(LineStore& store, TextPosition at)
{
    const QString text = store.line(at.line);
    if (text.isEmpty())
        return { at, at };
    qsizetype c = std::min(at.column, text.size() - 1);
    // A click just after a word's last letter is still on that word.
    if (c > 0 && classOf(text[c]) == CharClass::Space && classOf(text[c - 1]) != CharClass::Space)
        --c;
    const CharClass kind = classOf(text[c]);
    qsizetype begin = c;
    qsizetype end = c;
    while (begin > 0 && classOf(text[begin - 1]) == kind)
        --begin;
    while (end < text.size() && classOf(text[end]) == kind)
        ++end;
    return { { at.line, begin }, { at.line, end } };
}

std::pair<TextPosition, TextPosition> lineAt(LineStore& store, qint64 line)
{
    const TextPosition end
        = line + 1 < store.lineCount() ? TextPosition { line + 1, 0 } : TextPosition { line, store.lineLength(line) };
    return { { line, 0 }, end };
}

QString normalizedBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace motion
