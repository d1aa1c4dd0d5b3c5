// What replaceFile does alike on every system, over a few primitives that each system's
// source file gives for its own kind of open file. Inside the platform layer only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An open file as the system knows it, closed with the object: a descriptor (POSIX) or
// a handle (Windows), defined by each system's source file.
class SystemFile;

// The primitives; false when the system refused.
bool readAll(const SystemFile& file, std::string& bytes); // from the current offset to the end
bool writeAt(const SystemFile& file, std::string_view bytes, std::int64_t offset); // all of them
bool flush(const SystemFile& file); // to the disk
bool setSize(const SystemFile& file, std::int64_t size);

enum class Outcome {
    done,
    failed, // the file keeps what it held
    notPossible, // not by rename here: the file itself may still be rewritten
};

// How often a replace tries again for its temporary file, and the pause between tries:
// another copy of the program saving at the same moment is waited for a second at most.
constexpr int temporaryFileAttempts = 100;
constexpr int retryPauseMilliseconds = 10;

// Gives the open file exactly these bytes where a rename cannot keep the file as it is.
bool rewriteInPlace(const SystemFile& file, std::string_view bytes);

// The new bytes as the one write of a rewrite in place puts them over `oldSize` old ones:
// a shorter text is padded with blanks up to the old length, so that no byte of the old
// content is left after the write even when the cut that follows never comes (a share
// that answers the write only once the program has gone). Blanks are nothing to the
// settings file's reader, which skips lines of blanks and trims them off lines.
std::string paddedForRewrite(std::string_view bytes, std::size_t oldSize);

} // namespace platform
