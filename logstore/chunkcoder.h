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
//
// The bytes of a packed chunk ("varint": 7 bits a byte, the lowest first, the top bit
// set on every byte but the last):
//
//   format      bytes    what they hold
//   ----------  -------  ---------------------------------------------------------------
//   any         1        the format: 0 plain, 1 compressed, 2 coded
//   plain       rest     the text as UTF-8, '\n' between lines
//   compressed  rest     the same through qCompress (4 bytes of length, big-endian, then
//                        zlib), when no line is a stamped line or an entry
//   coded       varint   the number of lines
//               1        1: the text below went through qCompress; 0: it is plain UTF-8
//               varint   the size of the text below, in bytes
//               n        the text: every text line, and what follows the stamp of every
//                        stamped line, each ended by '\n', in the order of the lines;
//                        nothing of an entry
//               rest     the range coder's output (LZMA's coder; its first byte, always
//                        0, left out): the chunk's usual time step, then per line:
//                          how it is coded: as text, as a stamp and text, or as an
//                            entry (learnt after the line before); nothing more for
//                            text;
//                          whether the separators changed, and if so both (UTF-16);
//                          the time in milliseconds since 1970 as written: the first
//                            whole, every other as its error from the time before
//                            plus the usual step;
//                          for an entry: whether it is a no-growth entry; whether its
//                            delta is that of the last entry of the same verdict,
//                            else the delta; whether its size is the size before plus
//                            the delta, else the difference.
//
// A number in the range coder is its length in bits, then the bits below the leading
// one; a signed number first becomes 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
enum class ChunkPacking { plain, compressed };

QByteArray packChunk(const QString& text, ChunkPacking packing);
QString unpackChunk(const QByteArray& packed, qsizetype sizeHint = 0);
