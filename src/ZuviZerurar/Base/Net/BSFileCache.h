#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Downloaded files kept in the documents folder, one per URL, named by the
// upper-case MD5 of the URL. Stateless; safe from any thread.
class BSFileCache {
public:
    // The cache file path of the URL; the file need not exist.
    static QString filePath(const QString &url);
    // Writes the bytes as the URL's cache file: a complete new file replaces
    // the old one, or the old one stays. True on success. (The second
    // argument is the URL, not a path.)
    static bool setCacheData(const QByteArray &data, const QString &url);
    // The image in the URL's cache file; null when there is none. A file that
    // does not decode as an image is removed, so it is fetched again (one over
    // the decoder's allocation limit is kept: it is an image all the same).
    static QImage cacheImage(const QString &url);
    // The image the bytes hold; null when they hold none or it is over the
    // decoder's allocation limit (then overLimit, when given, is set).
    static QImage decodeImage(const QByteArray &bytes, bool *overLimit = nullptr);
};
