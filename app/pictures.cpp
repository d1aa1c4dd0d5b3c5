#include "pictures.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

QImage readPicture(const QString& path, const char* format)
{
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon applicationIcon()
{
    QIcon icon;
    // Kept as read, not premultiplied: X takes a window's icon in that form, and the
    // window icon is handed to X (twice, as Qt creates a window) in all six sizes.
    for (const int size : { 256, 128, 64, 48, 32, 16 })
        icon.addPixmap(QPixmap::fromImage(
            readPicture(QStringLiteral(":/icons/growmeter-%1.png").arg(size), "png"), Qt::NoFormatConversion));
    return icon;
}

QPixmap aboutPicture() { return QPixmap::fromImage(readPicture(QStringLiteral(":/about.bmp"), "bmp")); }
