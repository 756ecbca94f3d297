#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// The image as the bytes of a PNG file, as a server would send it.
inline QByteArray pngBytes(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
