#pragma once

#include <QScrollArea>

namespace platform {

// A scrolling area. Subviews go into contentView() at fixed frames; the
// content size decides how far it scrolls. Dragging moves the content (no
// scroll bars are shown); there is no zooming.
class ScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollView(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_content; }
    QSize contentSize() const { return m_contentSize; }
    void setContentSize(const QSize &size);
    QPoint contentOffset() const;
    void setContentOffset(const QPoint &offset, bool animated = false);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_content;
    QSize m_contentSize;
    QPoint m_pressPos;
    QPoint m_pressOffset;
    bool m_pressed = false;
};

} // namespace platform
