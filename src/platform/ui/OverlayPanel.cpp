/*
 * Carries a panel from presentation to dismissal and reports the outcome to the subclass and to
 * signal listeners. presentIn() marks the panel shown, lists it in a process-wide list and hands
 * it to the window's overlay layer, or shows it as a window of its own. Clicks and dismissals by
 * code both go through finishDismissal(), which undoes this before anyone is notified. Notified
 * code may delete the panel or present it again, so the state is checked again between the steps.
 */
#include "platform/ui/OverlayPanel.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayLayer.h"
#include "platform/ui/Window.h"

#include <QChildEvent>
#include <QPushButton>

namespace platform {

namespace {
QList<QPointer<OverlayPanel>> &shownPanels() {
    static QList<QPointer<OverlayPanel>> panels;
    return panels;
}
} // namespace

OverlayPanel::OverlayPanel(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    // An explicit hide keeps Qt from showing the panel merely because its parent gets shown.
    QWidget::hide();
}

OverlayPanel::~OverlayPanel() {
    // The guarded pointers still compare equal to this here, as they are cleared only later, in
    // the base class destructors.
    shownPanels().removeAll(this);
}

QList<OverlayPanel *> OverlayPanel::visiblePanels() {
    QList<OverlayPanel *> out;
    for (const QPointer<OverlayPanel> &p : shownPanels())
        if (p)
            out.append(p);
    return out;
}

int OverlayPanel::appendButton(const QString &title, const QString &role) {
    auto *b = new QPushButton(title, this);
    b->setObjectName(isActionSheet() ? QStringLiteral("qvSheetButton")
                                     : QStringLiteral("qvAlertButton"));
    b->setProperty("role", role);
    Appearance::styleControl(b, isActionSheet() ? QStringLiteral("sheet-button")
                                                : QStringLiteral("alert-button"));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    const int index = m_buttons.size();
    // The index is looked up at the time of the click from the button itself.
    connect(b, &QPushButton::clicked, this,
            [this, b] { clickButtonAtIndex(m_buttons.indexOf(b)); });
    m_buttons.append(b);
    if (m_shown)
        if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
            layer->relayout();
    return index;
}

QString OverlayPanel::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons[index]->text() : QString();
}

QStringList OverlayPanel::buttonTitles() const {
    QStringList out;
    for (QPushButton *b : m_buttons)
        out.append(b->text());
    return out;
}

QPushButton *OverlayPanel::buttonAtIndex(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

bool OverlayPanel::isInternalChild(const QObject *child) const {
    for (QPushButton *b : m_buttons)
        if (b == child)
            return true;
    return false;
}

void OverlayPanel::presentIn(QWidget *host, bool animated) {
    Window *window = qobject_cast<Window *>(host ? host->window() : nullptr);
    if (!window)
        window = Application::sharedApplication()->keyWindow();
    // Presenting a panel that is already shown must not list it twice in shownPanels().
    const bool again = m_shown;
    m_shown = true;
    if (!again)
        shownPanels().append(this);
    if (window) {
        window->overlayLayer()->push(this, animated);
        return;
    }
    // No window (a screen driven on its own): a frameless panel of its own.
    setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    resize(layoutPanel(320));
    QWidget::show();
}

// The order is fixed: close, notifyClicked(), clickedButtonAtIndex, notifyDismissed(),
// didDismissWithButtonIndex. Since m_shown is already false when the first handler runs, a
// repeated click from inside a handler is ignored. Each handler may delete the panel, hence the
// check of self after each step.
void OverlayPanel::clickButtonAtIndex(int index) {
    if (!m_shown || index < 0 || index >= m_buttons.size())
        return;
    QPointer<OverlayPanel> self(this);
    finishDismissal(index, false);
    if (!self)
        return;
    notifyClicked(index);
    if (!self)
        return;
    emit clickedButtonAtIndex(index);
    if (!self)
        return;
    notifyDismissed(index);
    if (!self)
        return;
    emit didDismissWithButtonIndex(index);
    // A handler may have presented the panel again, in which case m_shown is true and the panel
    // must live on. deleteLater() leaves the deletion to the event loop, after the callers up the
    // stack have returned.
    if (self && m_deletesWhenDismissed && !m_shown)
        deleteLater();
}

void OverlayPanel::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!m_shown)
        return;
    QPointer<OverlayPanel> self(this);
    finishDismissal(index, animated);
    notifyDismissed(index);
    if (!self)
        return;
    emit didDismissWithButtonIndex(index);
    if (self && m_deletesWhenDismissed && !m_shown)
        deleteLater();
}

// The flag and the list change at once even if the sheet is still sliding out; only the removal
// from the layer waits for the slide.
void OverlayPanel::finishDismissal(int, bool animated) {
    m_shown = false;
    shownPanels().removeAll(this);
    if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget())) {
        layer->remove(this, animated);
    } else {
        QWidget::hide();
    }
}

bool OverlayPanel::event(QEvent *e) {
    const bool result = QWidget::event(e);
    // Views added inside (spinner, progress bar, label) make room for
    // themselves: lay out again when they come or go.
    if ((e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) && m_shown) {
        // Queued because ChildAdded can arrive while the child is still being constructed. The
        // layout then runs from the event loop, when the child is complete.
        if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
            QMetaObject::invokeMethod(layer, &OverlayLayer::relayout, Qt::QueuedConnection);
    }
    return result;
}

} // namespace platform
