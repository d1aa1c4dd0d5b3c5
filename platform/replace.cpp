#include "replace.h"

namespace platform {

std::string paddedForRewrite(std::string_view bytes, std::size_t oldSize)
{
    std::string padded(bytes);
    if (padded.size() < oldSize)
        padded.append(oldSize - padded.size(), ' ');
    return padded;
}

// As careful editors do: the new bytes go over the old ones and are flushed, and only
// then is what remains of the old content cut away. They are padded to the old length
// first, so the file holds the new content whole from the write on, with or without the
// cut. Should the write fail (a full disk), the old bytes are put back.
bool rewriteInPlace(const SystemFile& file, std::string_view bytes)
{
    std::string old;
    if (!readAll(file, old))
        return false;
    const auto newSize = std::int64_t(bytes.size());
    const auto oldSize = std::int64_t(old.size());
    if (writeAt(file, paddedForRewrite(bytes, old.size()), 0) && flush(file)
        && (newSize >= oldSize || (setSize(file, newSize) && flush(file))))
        return true;
    if (writeAt(file, old, 0))
        setSize(file, oldSize);
    flush(file);
    return false;
}

} // namespace platform
