#include "ZuviZerurar/Base/Net/BSImageDownloader.h"

#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"

#include "platform/core/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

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
    connect(m_imageConnection, &QNetworkReply::readyRead, this, &BSImageDownloader::onReadyRead);
    connect(m_imageConnection, &QNetworkReply::finished, this, &BSImageDownloader::onFinished);
}

void BSImageDownloader::cancelDownload() {
    ++m_generation;
    if (m_imageConnection) {
        QNetworkReply *reply = m_imageConnection;
        m_imageConnection = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_imageData = QByteArray();
}

void BSImageDownloader::onReadyRead() {
    BSNetworkSession::takeArrived(m_imageConnection, BSNetworkSession::Answer::Image, m_imageData);
}

void BSImageDownloader::onFinished() {
    QNetworkReply *reply = m_imageConnection;
    if (!reply || sender() != reply)
        return;
    if (!BSNetworkSession::transferFailed(reply)) {
        BSNetworkSession::takeArrived(reply, BSNetworkSession::Answer::Image, m_imageData);
        BSNetworkSession::checkWholeBody(reply, BSNetworkSession::Answer::Image, m_imageData);
    }
    const bool failed = BSNetworkSession::transferFailed(reply);
    const int status = BSNetworkSession::statusCode(reply);
    const QByteArray bytes = m_imageData;

    m_imageConnection = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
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
