#pragma once

#include "settings/inifile.h"

// The settings file on disk: read whole, written whole. The text transform itself is
// in inifile.h and touches no disk.

// Reads the settings file. A missing file (or a folder of that name) gives an empty
// image; one that exists but cannot be read, or is no regular file (a FIFO, say: it
// is never waited on), raises "Unable to open file "<path>"".
IniImage loadIniFile(const QString& path);

// Gives the file the image as a whole: by a new file renamed over the old one where
// that keeps owner, permissions and links, else by rewriting the file in place (a
// writable file in a folder the user may not write, say). A file that may not be
// written is left alone. Returns false on any failure, with the old content whole.
bool saveIniFile(const QString& path, const IniImage& image);
