#include "ZuviZerurar/Base/Net/BSImageDownloader.h"

#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"

#include "platform/core/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QPointer>

namespace {
// Without progress an image download waits as long as a browser would, not
// the 10 s of API calls; its deadline still bounds the whole download.
constexpr int kImageTimeoutMs = 60000;
} // namespace

BSImageDownloader::BSImageDownloader(QObject *parent) : QObject(parent) {}

BSImageDownloader::~BSImageDownloader() {
    cancelDownload();
}

QImage BSImageDownloader::placeholderImage() {
    const QString path =
        platform::Bundle::pathForResource(QStringLiteral("57-57-pic"), QStringLiteral("png"));
    return path.isNull() ? QImage() : QImage(path);
}

QImage BSImageDownloader::scaledImage(const QImage &image, int imageHeight) {
    if (image.isNull() || imageHeight <= 0 ||
        !(imageHeight < image.width() || imageHeight < image.height()))
        return image;
    const float height = float(imageHeight) * (float(image.height()) / float(image.width()));
    return image.scaled(imageHeight, qMax(1, qRound(height)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

void BSImageDownloader::startDownload() {
    cancelDownload();
    if (m_cacheImage) {
        const QImage cached = BSFileCache::cacheImage(m_imageURLString);
        if (!cached.isNull()) {
            m_networkImage = cached;
            responseData();
            return;
        }
    }
    m_imageData = QByteArray("");
    // The URL text as the caller formed it; images go around the disk cache.
    m_imageConnection = BSNetworkSession::send(
        BSNetworkSession::mainThreadManager(), BSNetworkSession::Kind::FreshGet,
        QUrl(m_imageURLString, QUrl::TolerantMode), QByteArray(), BSNetworkSession::Answer::Image,
        kImageTimeoutMs);
    if (m_imageConnection) {
        m_imageConnection->setListener(this);
        return;
    }
    // No network module: fails like a download that finds no network, from
    // the event loop as a real failure would.
    const quint64 generation = m_generation;
    QPointer<BSImageDownloader> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (self && self->m_generation == generation && !self->m_imageConnection)
                self->finish(nullptr);
        },
        Qt::QueuedConnection);
}

void BSImageDownloader::cancelDownload() {
    ++m_generation;
    if (m_imageConnection) {
        platform::NetTransfer *reply = m_imageConnection;
        m_imageConnection = nullptr;
        reply->release(); // no callback follows
    }
    m_imageData = QByteArray();
}

void BSImageDownloader::transferReadyRead(platform::NetTransfer *transfer) {
    if (transfer == m_imageConnection)
        transfer->takeArrived(m_imageData);
}

void BSImageDownloader::transferFinished(platform::NetTransfer *transfer) {
    if (m_imageConnection && transfer == m_imageConnection)
        finish(transfer);
}

void BSImageDownloader::finish(platform::NetTransfer *reply) {
    // Without a transfer (no network module) it failed like a broken one.
    if (reply && !reply->transferFailed()) {
        reply->takeArrived(m_imageData);
        reply->checkWholeBody(m_imageData);
    }
    const bool failed = !reply || reply->transferFailed();
    const int status = reply ? reply->statusCode() : 0;
    const QByteArray bytes = m_imageData;

    m_imageConnection = nullptr;
    if (reply)
        reply->release(); // finished: nothing left to abort
    m_imageData = QByteArray();

    if (failed) {
        m_networkImage = placeholderImage();
    } else {
        const QImage image = BSFileCache::decodeImage(bytes);
        // Only a real image answer goes into the cache; a failed write is no
        // reason to withhold the image.
        if (!image.isNull() && m_cacheImage && status == 200)
            BSFileCache::setCacheData(bytes, m_imageURLString);
        m_networkImage = scaledImage(image, m_imageHeight);
    }
    responseData();
}

void BSImageDownloader::responseData() {
    const quint64 generation = m_generation;
    QPointer<BSImageDownloader> self(this);
    auto current = [&] { return self && m_generation == generation; };

    if (m_imageView)
        m_imageView->setImage(m_networkImage);
    const QImage image = m_networkImage;
    if (m_delegate)
        m_delegate->imageDidLoadWithIndex(image, m_index);
    if (current() && m_delegate)
        m_delegate->imageDidLoadWithIndexPath(image, m_indexPath);
    if (current() && m_delegate)
        m_delegate->imageDidLoadWithIndexKey(image, m_indexKey);
}
