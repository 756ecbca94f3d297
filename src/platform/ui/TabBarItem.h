#pragma once

#include <QImage>
#include <QObject>

namespace platform {

// A screen's entry in the tab bar: title, icon (drawn as a template: its alpha
// is tinted grey, or blue when selected) and an optional badge text.
class TabBarItem : public QObject {
    Q_OBJECT
public:
    explicit TabBarItem(QObject *parent = nullptr) : QObject(parent) {}

    QString title() const { return m_title; }
    void setTitle(const QString &title) {
        m_title = title;
        emit changed();
    }
    QImage image() const { return m_image; }
    void setImage(const QImage &image) {
        m_image = image;
        emit changed();
    }
    QString badgeValue() const { return m_badge; }
    void setBadgeValue(const QString &badge) {
        m_badge = badge;
        emit changed();
    }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    void changed();

private:
    QString m_title;
    QImage m_image;
    QString m_badge;
    int m_tag = 0;
};

} // namespace platform
