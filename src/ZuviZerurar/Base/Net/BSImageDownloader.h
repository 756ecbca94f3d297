#pragma once

#include "ZuviZerurar/Base/Net/BSImageDownloaderDelegate.h"
#include "platform/core/NetworkModule.h"
#include "platform/ui/ImageView.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

// Loads one image from a URL into an image view and tells a delegate. With
// cacheImage set, an image already in the file cache is delivered at once
// (inside startDownload, no request made), and a downloaded image is written
// to the cache. A failed download delivers the placeholder "57-57-pic.png"
// and leaves the cache alone; a download fails like a broken one when it
// outlives 60 s, brings more than 8 MB, is cut short or is redirected to
// another server. Runs on the main thread.
//
// imageHeight, when not 0, bounds the width: an image wider or taller than
// it is redrawn imageHeight wide, its height following the aspect ratio.
class BSImageDownloader : public QObject, private platform::NetTransferListener {
    Q_OBJECT
public:
    explicit BSImageDownloader(QObject *parent = nullptr);
    ~BSImageDownloader() override;

    QString imageURLString() const { return m_imageURLString; }
    void setImageURLString(const QString &url) { m_imageURLString = url; }
    platform::ImageView *imageView() const { return m_imageView; }
    void setImageView(platform::ImageView *view) { m_imageView = view; }
    QImage networkImage() const { return m_networkImage; }
    void setNetworkImage(const QImage &image) { m_networkImage = image; }
    bool cacheImage() const { return m_cacheImage; }
    void setCacheImage(bool cache) { m_cacheImage = cache; }
    int imageHeight() const { return m_imageHeight; }
    void setImageHeight(int height) { m_imageHeight = height; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    QVariant indexKey() const { return m_indexKey; }
    void setIndexKey(const QVariant &key) { m_indexKey = key; }
    // A table index path (whatever type the table uses), handed back as it is.
    QVariant indexPathInTableView() const { return m_indexPath; }
    void setIndexPathInTableView(const QVariant &indexPath) { m_indexPath = indexPath; }
    BSImageDownloaderDelegate *delegate() const { return m_delegate; }
    void setDelegate(BSImageDownloaderDelegate *delegate) { m_delegate = delegate; }

    bool isDownloading() const { return m_imageConnection != nullptr; }

    // Takes the image from the cache or starts the download (cancelling a
    // running one).
    void startDownload();
    // Stops the running download; no callback follows.
    void cancelDownload();

    // The image shown after a failed download.
    static QImage placeholderImage();
    // The image drawn to the width bound as described above.
    static QImage scaledImage(const QImage &image, int imageHeight);

private:
    void transferReadyRead(platform::NetTransfer *transfer) override;
    void transferFinished(platform::NetTransfer *transfer) override;
    void finish(platform::NetTransfer *reply);
    void responseData();

    QString m_imageURLString;
    QPointer<platform::ImageView> m_imageView;
    QImage m_networkImage;
    QByteArray m_imageData;
    platform::NetTransfer *m_imageConnection = nullptr;
    bool m_cacheImage = false;
    int m_imageHeight = 0;
    int m_index = 0;
    QVariant m_indexKey;
    QVariant m_indexPath;
    BSImageDownloaderDelegate *m_delegate = nullptr;
    quint64 m_generation = 0;
};
