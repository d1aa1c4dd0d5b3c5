#pragma once

class QIcon;
class QImage;
class QPixmap;
class QString;

// The program's pictures are read with their format named. Left to guess, Qt loads
// every image-format plugin (and the libraries behind them, libjpeg among them) to ask
// each whether it can read the file; with the format named and guessing off, Qt's own
// PNG and BMP readers do it alone.
QImage readPicture(const QString& path, const char* format);

// The application icon, which is also the notification-area icon: the six sizes.
QIcon applicationIcon();

// The About picture, 400 x 230.
QPixmap aboutPicture();
