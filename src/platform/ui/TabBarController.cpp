/*
 * Keeps a list of child controllers and shows the view of one of them at a time above a tab bar.
 * m_selected is the shared state: setViewControllers, setSelectedIndex and loadView all end in
 * showSelected, which puts the matching view into m_content and hides the rest. Controllers can be
 * set before the view exists; loadView then fills the bar from the stored list. Appearance calls
 * come in pairs around a change of view, begin before it and end after it.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

namespace platform {

TabBarController::TabBarController(QObject *parent) : ViewController(parent) {}

TabBarController::~TabBarController() {
    // Controllers adopted in m_owned die with this object as its children. The others live on, so
    // their views are taken out of m_content, which would otherwise delete them as its child
    // widgets.
    for (const QPointer<ViewController> &c : std::as_const(m_controllers))
        if (c && !m_owned.contains(c) && c->isViewLoaded()) {
            c->view()->hide();
            c->view()->setParent(nullptr);
        }
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers) {
    ViewController *old = selectedViewController();
    const bool onScreen = appearance() == Appearance::Appeared;
    if (old && onScreen)
        old->beginAppearanceTransition(false, false);
    // Controllers that are also in the new list keep their view and ownership; the others are
    // detached.
    for (const QPointer<ViewController> &c : std::as_const(m_controllers)) {
        if (!c || controllers.contains(c))
            continue;
        if (c->isViewLoaded()) {
            c->view()->hide();
            c->view()->setParent(nullptr);
        }
        setParentController(c, nullptr);
        if (m_owned.remove(c))
            c->deleteLater();
    }
    m_controllers.clear();
    for (ViewController *c : controllers) {
        if (!c)
            continue;
        // Only a controller without a parent is adopted. One kept from the earlier list already
        // has this as its parent and is still in m_owned.
        if (!c->parent()) {
            c->setParent(this);
            m_owned.insert(c);
        }
        setParentController(c, this);
        m_controllers.append(c);
    }
    if (old && onScreen)
        old->endAppearanceTransition();
    // The selection returns to the first tab even if the old selected controller is still in the
    // list.
    m_selected = m_controllers.isEmpty() ? -1 : 0;
    if (m_bar) {
        QList<TabBarItem *> items;
        for (const QPointer<ViewController> &c : std::as_const(m_controllers))
            items.append(c->tabBarItem());
        m_bar->setItems(items);
    }
    showSelected();
    if (onScreen && selectedViewController()) {
        selectedViewController()->beginAppearanceTransition(true, false);
        selectedViewController()->endAppearanceTransition();
    }
}

QList<ViewController *> TabBarController::viewControllers() const {
    QList<ViewController *> out;
    for (const QPointer<ViewController> &c : m_controllers)
        if (c)
            out.append(c);
    return out;
}

ViewController *TabBarController::selectedViewController() const {
    return m_selected >= 0 && m_selected < m_controllers.size() ? m_controllers[m_selected].data()
                                                                : nullptr;
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= m_controllers.size() || index == m_selected)
        return;
    ViewController *old = selectedViewController();
    ViewController *next = m_controllers[index];
    // Both begin calls run while the old view is still shown, and both end calls run after
    // showSelected has swapped the views.
    const bool onScreen =
        appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (next)
            next->beginAppearanceTransition(true, false);
    }
    m_selected = index;
    showSelected();
    if (onScreen) {
        if (old)
            old->endAppearanceTransition();
        if (next)
            next->endAppearanceTransition();
    }
}

TabBar *TabBarController::tabBar() {
    // m_bar is null until loadView has run, so the view is asked for first.
    view();
    return m_bar;
}

void TabBarController::loadView() {
    auto *v = new QWidget;
    v->setObjectName(QStringLiteral("qvTabBarView"));
    setView(v);
    m_content = new QWidget(v);
    m_content->setObjectName(QStringLiteral("qvTabContent"));
    platform::Appearance::setGround(m_content, platform::Appearance::screenGround());
    m_bar = new TabBar(v);
    QList<TabBarItem *> items;
    for (const QPointer<ViewController> &c : std::as_const(m_controllers))
        items.append(c->tabBarItem());
    m_bar->setItems(items);
    connect(m_bar, &TabBar::tabTapped, this, &TabBarController::tabTapped);
    // Gives m_content its size before showSelected fits the selected view to it.
    viewDidLayout();
    showSelected();
}

void TabBarController::viewDidLayout() {
    if (!m_content)
        return;
    QWidget *v = m_bar->parentWidget();
    // In a view 480 high the content gets 431 and the bar starts at y 431.
    m_content->setGeometry(0, 0, v->width(), v->height() - TabBar::Height);
    m_bar->setGeometry(0, v->height() - TabBar::Height, v->width(), TabBar::Height);
    if (ViewController *c = selectedViewController())
        if (c->isViewLoaded())
            c->view()->setGeometry(m_content->rect());
}

void TabBarController::showSelected() {
    if (!m_content)
        return;
    m_bar->setSelectedIndex(m_selected);
    for (int i = 0; i < m_controllers.size(); ++i) {
        ViewController *c = m_controllers[i];
        if (!c)
            continue;
        // Only the selected controller is asked for its view, so a tab's view is not loaded before
        // its first selection. Changing a widget's parent hides it, hence the show at the end.
        if (i == m_selected) {
            QWidget *cv = c->view();
            cv->setParent(m_content);
            cv->setGeometry(m_content->rect());
            cv->show();
        } else if (c->isViewLoaded()) {
            c->view()->hide();
        }
    }
}

void TabBarController::tabTapped(int index) {
    // setSelectedIndex ignores the current index, so a second tap on the tab is handled here.
    if (index == m_selected) {
        if (auto *nav = qobject_cast<NavigationController *>(selectedViewController()))
            nav->popToRootViewControllerAnimated(true);
        return;
    }
    setSelectedIndex(index);
}

QList<ViewController *> TabBarController::appearanceChildren() const {
    ViewController *c = selectedViewController();
    return c ? QList<ViewController *>{c} : QList<ViewController *>{};
}

} // namespace platform
