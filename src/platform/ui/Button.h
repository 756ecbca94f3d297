#pragma once

#include <QImage>
#include <QPushButton>

namespace platform {

// A button. The rounded-rect type draws a white rounded button with a blue
// title; the custom type draws only its image (or title). A tap emits
// clicked() (the toolkit's touch-up-inside).
class Button : public QPushButton {
    Q_OBJECT
public:
    enum class Type { Custom = 0, RoundedRect = 1 };

    explicit Button(Type type = Type::RoundedRect, QWidget *parent = nullptr);

    Type buttonType() const { return m_type; }
    QString title() const { return text(); }
    void setTitle(const QString &title) { setText(title); }
    // The image of the normal state.
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    Type m_type;
    QImage m_image;
    int m_tag = 0;
};

} // namespace platform
