#pragma once

#include <QImage>
#include <QVariant>

// Told when a BSImageDownloader has delivered its image (downloaded, cached,
// scaled, the placeholder after a failure, or null for bytes that are no
// image). Every callback is optional; they come in the order declared, each
// with the downloader's tag of that kind.
class BSImageDownloaderDelegate {
public:
    virtual ~BSImageDownloaderDelegate() = default;

    virtual void imageDidLoadWithIndex(const QImage &image, int index) {}
    virtual void imageDidLoadWithIndexPath(const QImage &image, const QVariant &indexPath) {}
    virtual void imageDidLoadWithIndexKey(const QImage &image, const QVariant &indexKey) {}
};
