#pragma once

#include <QString>

// The text of the error box: the message with a full stop, then the two fixed lines.
QString errorBoxText(const QString& message);

// The application's title: the executable's file name without folder and extension.
QString applicationTitle(const QString& executablePath);
