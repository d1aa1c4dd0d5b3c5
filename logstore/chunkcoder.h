#pragma once

#include <QByteArray>
#include <QString>

// How a cold chunk of the log view's text is held. Lines shaped as the status log writes
// them ("2015/07/29 09:05:07:042 size:5120 delta:1024", any one-character separators,
// the no-growth suffix) are kept as their fields, each coded against the entry before
// with adaptive arithmetic coding: what such a line carries is a time step and a size
// step, some two bytes. A time stamp before any other text keeps only its text as text.
// Every other line is kept as text. A line is coded only if it comes back from its
// fields exactly, so unpackChunk always gives back the text packChunk was given (with
// lone halves of a surrogate pair as U+FFFD, as in any UTF-8).
enum class ChunkPacking { plain, compressed };

QByteArray packChunk(const QString& text, ChunkPacking packing);
QString unpackChunk(const QByteArray& packed, qsizetype sizeHint = 0);
