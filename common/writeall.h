#pragma once

#include <QByteArray>

// Writes all the bytes to the file descriptor, going on after interrupted and partial
// writes. False when the system refuses (a full disk, say) before all are written.
bool writeAll(int fd, const QByteArray& bytes);
