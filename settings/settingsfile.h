#pragma once

#include "inifile.h"

// The settings file on disk: read whole, written whole. The text transform itself is
// in inifile.h and touches no disk.

// Reads the settings file. A missing file gives an empty image; one that exists but
// cannot be opened raises "Unable to open file "<path>"".
IniImage loadIniFile(const QString& path);

// Replaces the file with the image as a whole: written to a new file in the same
// folder, synced, then renamed over the old one, which keeps its permissions. A file
// that may not be written is left alone. Returns false, with the old file intact, on
// any failure.
bool saveIniFile(const QString& path, const IniImage& image);
