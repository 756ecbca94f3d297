/*
 * Keeps the content and state of one bar button and reports edits through changed(), so whoever
 * draws it can refresh. A tap arrives through trigger(), which notifies listeners before running
 * the stored action.
 */
#include "platform/ui/BarButtonItem.h"

namespace platform {

BarButtonItem::BarButtonItem(const QString &title, Style style, std::function<void()> action,
                             QObject *parent)
    : QObject(parent), m_title(title), m_style(style), m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(const QImage &image, Style style, std::function<void()> action,
                             QObject *parent)
    : QObject(parent), m_image(image), m_style(style), m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent)
    : QObject(parent), m_style(Style::Plain), m_customView(customView) {}

BarButtonItem::~BarButtonItem() {
    // The QPointer is null if the view was already destroyed elsewhere, for instance by its parent
    // widget, and deleting null does nothing.
    delete m_customView.data();
}

void BarButtonItem::setTitle(const QString &title) {
    m_title = title;
    emit changed();
}

void BarButtonItem::setImage(const QImage &image) {
    m_image = image;
    emit changed();
}

void BarButtonItem::setStyle(Style style) {
    m_style = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    m_enabled = enabled;
    emit changed();
}

void BarButtonItem::trigger() {
    if (!m_enabled)
        return;
    // A slot of triggered() may delete this item; the guard keeps m_action from being read
    // afterwards.
    QPointer<BarButtonItem> self(this);
    emit triggered();
    if (self && m_action) {
        auto action = m_action; // the action may replace or delete this item
        action();
    }
}

} // namespace platform
