#include "ZuviZerurar/Base/Net/BSFileCache.h"

#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

QString BSFileCache::filePath(const QString &url) {
    return BSFileManager::pathForStore(BSMD5::md5String(url));
}

bool BSFileCache::setCacheData(const QByteArray &data, const QString &url) {
    const QString path = filePath(url);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QImage BSFileCache::decodeImage(const QByteArray &bytes, bool *overLimit) {
    if (overLimit)
        *overLimit = false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // A PNG, as the server's logos and maps are, is read as one: left to
    // guess, the reader would load every image plugin to ask it about the
    // bytes (a kept logo is read before the home screen's first frame).
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    const bool png = bytes.startsWith(pngSignature);
    QImageReader reader(&buffer, png ? QByteArray("png") : QByteArray());
    reader.setAutoDetectImageFormat(!png);
    const QSize size = reader.size();
    const QImage image = reader.read();
    if (!image.isNull() || !overLimit)
        return image;
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    *overLimit = size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit;
    return image;
}

QImage BSFileCache::cacheImage(const QString &url) {
    const QString path = filePath(url);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QFileInfo before(path);
    const QByteArray bytes = file.readAll();
    file.close();

    bool overLimit = false;
    const QImage image = decodeImage(bytes, &overLimit);
    if (!image.isNull() || overLimit)
        return image;

    // Drop the bad file unless a writer has just replaced it.
    const QFileInfo now(path);
    if (now.exists() && now.size() == before.size() && now.lastModified() == before.lastModified())
        QFile::remove(path);
    return QImage();
}
