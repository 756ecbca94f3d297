/*
 * Stores what the navigation bar shows for one screen and emits changed from its setters, so that
 * the bar can rebuild; a change inside one of its bar items is passed on through the same signal.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"

namespace platform {

NavigationItem::NavigationItem(QObject *parent) : QObject(parent) {}

void NavigationItem::setTitle(const QString &title) {
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void NavigationItem::replace(QPointer<BarButtonItem> &slot, BarButtonItem *item) {
    if (slot == item)
        return;
    if (slot) {
        slot->disconnect(this);
        // An old item that has since moved to another parent is only let go, not deleted.
        if (slot->parent() == this)
            slot->deleteLater();
    }
    slot = item;
    if (item) {
        item->setParent(this);
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed);
    }
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item) {
    replace(m_left, item);
}
void NavigationItem::setRightBarButtonItem(BarButtonItem *item) {
    replace(m_right, item);
}
void NavigationItem::setBackBarButtonItem(BarButtonItem *item) {
    replace(m_back, item);
}

void NavigationItem::setHidesBackButton(bool hides) {
    m_hidesBackButton = hides;
    emit changed();
}

} // namespace platform
