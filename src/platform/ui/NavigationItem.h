#pragma once

#include <QObject>
#include <QPointer>

#include "platform/ui/BarButtonItem.h"

namespace platform {

// What a screen shows in the navigation bar while it is on top: its title and
// its left and right buttons; backBarButtonItem titles the back button of the
// screen pushed above it. Items set here are owned by the navigation item
// (their previous owner lets go); a replaced item is deleted once control
// returns to the event loop, so an item's own action may replace it.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    BarButtonItem *leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(BarButtonItem *item);
    BarButtonItem *rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(BarButtonItem *item);
    BarButtonItem *backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(BarButtonItem *item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    void replace(QPointer<BarButtonItem> &slot, BarButtonItem *item);

    QString m_title;
    QPointer<BarButtonItem> m_left;
    QPointer<BarButtonItem> m_right;
    QPointer<BarButtonItem> m_back;
    bool m_hidesBackButton = false;
};

} // namespace platform
