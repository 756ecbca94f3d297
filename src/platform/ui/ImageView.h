#pragma once

#include <QImage>
#include <QWidget>

namespace platform {

// A view that shows one image, scaled to fit its bounds with the aspect ratio
// kept (or filling them, or at its natural size, as the content mode says).
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { ScaleAspectFit, ScaleToFill, Center };

    explicit ImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);
    QSize sizeHint() const override;

signals:
    // A new image was set (null included); views that lay out around it follow.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    ContentMode m_mode = ContentMode::ScaleAspectFit;
};

} // namespace platform
