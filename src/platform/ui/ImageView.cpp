/*
 * Paints one image into the widget's rectangle according to the content mode, working in points
 * rather than image pixels.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>

namespace platform {

ImageView::ImageView(QWidget *parent) : QWidget(parent) {}

void ImageView::setImage(const QImage &image) {
    m_image = image;
    // The size hint follows the image, so layouts must ask for it again.
    updateGeometry();
    update();
    emit imageChanged();
}

void ImageView::setContentMode(ContentMode mode) {
    m_mode = mode;
    update();
}

QSize ImageView::sizeHint() const {
    if (m_image.isNull())
        return QWidget::sizeHint();
    return m_image.size() / m_image.devicePixelRatio();
}

void ImageView::paintEvent(QPaintEvent *) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF natural = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    QRectF target;
    switch (m_mode) {
    case ContentMode::ScaleToFill:
        target = rect();
        break;
    case ContentMode::Center:
        // Natural size, centred; an image larger than the widget is cut off at the edges.
        target = QRectF(QPointF(0, 0), natural);
        target.moveCenter(QRectF(rect()).center());
        break;
    case ContentMode::ScaleAspectFit: {
        // Small images are enlarged too: 100x50 in a 200x200 widget becomes 200x100, with 50
        // points free above and below.
        const QSizeF fitted = natural.scaled(size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(0, 0), fitted);
        target.moveCenter(QRectF(rect()).center());
        break;
    }
    }
    painter.drawImage(target, m_image);
}

} // namespace platform
