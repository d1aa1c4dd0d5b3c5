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

// The piece of a line between two word boundaries, as QTextBoundaryFinder finds them,
// around the column: a word, or what lies between words.
struct Segment
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool word = false;
};
Segment wordSegment(const QString& text, qsizetype column);

TextPosition nextCharacter(const LineStore& store, TextPosition at);
// Backspace takes back one code point (an accent typed after its letter); the arrows
// move over a whole cluster.
TextPosition previousCharacter(const LineStore& store, TextPosition at, bool codePoint);
// Words as Ctrl+arrows go: a word, or a run of punctuation, with the blanks after it.
// The cost follows the distance moved, however long the line.
TextPosition nextWord(const LineStore& store, TextPosition at);
TextPosition previousWord(const LineStore& store, TextPosition at);
std::pair<TextPosition, TextPosition> wordAt(const LineStore& store, TextPosition at);
// The line with its line break, if it has one.
std::pair<TextPosition, TextPosition> lineAt(const LineStore& store, qint64 line);

} // namespace motion
