#pragma once

#include "logstore/linestore.h"

#include <QString>

#include <utility>

// Where the caret goes in the text: by characters (grapheme clusters, or a code point for
// Backspace), by words (QTextBoundaryFinder's, as screen readers get them too), and the
// word or line around a place. Plain logic on a LineStore.
namespace motion {

// Grapheme boundaries, looked for in a small window around the column: a line may be
// very long, and clusters are short.
qsizetype nextGrapheme(const QString& text, qsizetype column);
qsizetype previousGrapheme(const QString& text, qsizetype column);
// The end of `text` inserted at `at`.
TextPosition endOf(TextPosition at, const QString& text);

// The piece of a line between two word boundaries, as QTextBoundaryFinder finds them,
// around the column: a word, or what lies between words.
struct Segment
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool word = false;
};
Segment wordSegment(const QString& text, qsizetype column);

TextPosition nextCharacter(LineStore& store, TextPosition at);
// Backspace takes back one code point (an accent typed after its letter); the arrows
// move over a whole cluster.
TextPosition previousCharacter(LineStore& store, TextPosition at, bool codePoint);
TextPosition nextWord(LineStore& store, TextPosition at);
TextPosition previousWord(LineStore& store, TextPosition at);
std::pair<TextPosition, TextPosition> wordAt(LineStore& store, TextPosition at);
// The line with its line break, if it has one.
std::pair<TextPosition, TextPosition> lineAt(LineStore& store, qint64 line);

// Line breaks of any platform become '\n', the one break the view keeps.
QString normalizedBreaks(QString text);

} // namespace motion
