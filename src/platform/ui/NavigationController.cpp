/*
 * Keeps a stack of view controllers and shows the top one's view under a navigation bar, sliding
 * views as screens come and go. A push or pop finishes a running transition, changes the stack,
 * places the views in m_content, updates the bar and starts the new transition, whose callback
 * unblocks input and closes the appearance calls begun before it. The widgets are made in
 * loadView; until then a push or pop alters only the stack. m_owned lists the controllers this one
 * has to delete, as opposed to those that others keep.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"

#include <QEvent>

namespace platform {

namespace {
// A widget without drawing of its own, laid over bar and content to swallow mouse input while
// screens slide.
class Blocker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent *e) override {
        // The range covers press, release, double click and move. Accepting them keeps them from
        // passing on to the parent widget.
        if (e->type() >= QEvent::MouseButtonPress && e->type() <= QEvent::MouseMove) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};
} // namespace

NavigationController::NavigationController(ViewController *rootViewController, QObject *parent)
    : ViewController(parent), m_transition(new Transition(this)) {
    if (rootViewController) {
        adopt(rootViewController);
        m_stack.append(rootViewController);
        // The stack's tab shows its root screen's entry unless told otherwise.
        tabBarItem()->setTitle(rootViewController->tabBarItem()->title());
        tabBarItem()->setImage(rootViewController->tabBarItem()->image());
    }
}

NavigationController::~NavigationController() {
    // Completes a running slide while the stack and widgets its callback uses still exist.
    m_transition->finish();
    // Views of screens kept by others go back to them, not down with ours.
    for (const QPointer<ViewController> &c : std::as_const(m_stack))
        if (c && !m_owned.contains(c) && c->isViewLoaded()) {
            c->view()->hide();
            c->view()->setParent(nullptr);
        }
}

// Only a controller without a parent becomes ours to delete; one that has a parent stays with it
// and is merely linked to this stack.
void NavigationController::adopt(ViewController *controller) {
    if (!controller->parent()) {
        controller->setParent(this);
        m_owned.insert(controller);
    }
    setParentController(controller, this);
}

void NavigationController::release(ViewController *controller) {
    if (!controller)
        return;
    // The view is taken out of our widgets so that it is not destroyed along with them.
    if (controller->isViewLoaded()) {
        controller->view()->hide();
        controller->view()->setParent(nullptr);
    }
    // The link is cleared only if it still points here, as the controller may have joined another
    // container.
    if (controller->parentViewController() == this)
        setParentController(controller, nullptr);
    // Deletion waits for the event loop, so pointers returned by the pop methods can still be used
    // right after the call.
    if (m_owned.remove(controller))
        controller->deleteLater();
}

void NavigationController::loadView() {
    auto *v = new QWidget;
    v->setObjectName(QStringLiteral("qvNavigationView"));
    setView(v);
    m_bar = new NavigationBar(v);
    m_content = new QWidget(v);
    m_content->setObjectName(QStringLiteral("qvNavigationContent"));
    platform::Appearance::setGround(m_content, platform::Appearance::screenGround());
    m_blocker = new Blocker(v);
    m_blocker->setObjectName(QStringLiteral("qvInputBlocker"));
    m_blocker->hide();
    // Of the screens pushed before loading, only the top one's view is needed now; popTo asks for
    // a lower one when it is uncovered.
    if (ViewController *top = topViewController()) {
        QWidget *tv = top->view();
        tv->setParent(m_content);
        tv->show();
    }
    viewDidLayout();
    updateBar();
}

NavigationBar *NavigationController::navigationBar() {
    // Called for its effect: loading the view creates m_bar.
    view();
    return m_bar;
}

QRect NavigationController::contentRect() const {
    return QRect(0, 0, m_content ? m_content->width() : 320, m_content ? m_content->height() : 416);
}

void NavigationController::viewDidLayout() {
    if (!m_content)
        return;
    QWidget *v = m_bar->parentWidget();
    const int top = m_barHidden ? 0 : NavigationBar::Height;
    m_bar->setGeometry(0, 0, v->width(), NavigationBar::Height);
    m_bar->setVisible(!m_barHidden);
    // A view of 320 by 460 leaves 320 by 416 below the bar, or the full 460 when the bar is
    // hidden.
    m_content->setGeometry(0, top, v->width(), v->height() - top);
    m_blocker->setGeometry(v->rect());
    // The transition is moving the views' positions; setting their geometry now would interfere
    // with the slide.
    if (m_transition->isRunning())
        return;
    for (const QPointer<ViewController> &c : std::as_const(m_stack))
        if (c && c->isViewLoaded() && c->view()->parentWidget() == m_content)
            c->view()->setGeometry(contentRect());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    m_barHidden = hidden;
    view();
    viewDidLayout();
}

bool NavigationController::isTransitioning() const {
    return m_transition->isRunning();
}

void NavigationController::setInputBlocked(bool blocked) {
    if (!m_blocker)
        return;
    m_blocker->setVisible(blocked);
    // The blocker has to lie above both the bar and the content to catch their input.
    if (blocked)
        m_blocker->raise();
}

QList<ViewController *> NavigationController::viewControllers() const {
    QList<ViewController *> out;
    for (const QPointer<ViewController> &c : m_stack)
        if (c)
            out.append(c);
    return out;
}

// A controller owned elsewhere can be deleted while on the stack, which leaves a null entry; the
// top is the last one still alive.
ViewController *NavigationController::topViewController() const {
    for (int i = m_stack.size() - 1; i >= 0; --i)
        if (m_stack[i])
            return m_stack[i];
    return nullptr;
}

ViewController *NavigationController::visibleViewController() const {
    if (modalViewController())
        return modalViewController();
    ViewController *top = topViewController();
    if (top && top->modalViewController())
        return top->modalViewController();
    return top;
}

QList<ViewController *> NavigationController::appearanceChildren() const {
    ViewController *top = topViewController();
    return top ? QList<ViewController *>{top} : QList<ViewController *>{};
}

// change holds a NavigationBar::Change as an int; the default 0 is Set.
void NavigationController::updateBar(int change) {
    if (!m_bar)
        return;
    const QList<ViewController *> stack = viewControllers();
    if (stack.isEmpty()) {
        m_bar->setItem(nullptr, QString(), {});
        return;
    }
    ViewController *top = stack.last();
    // Stays a null string for a lone root, which the bar takes as no back button.
    QString back;
    if (stack.size() > 1) {
        ViewController *below = stack[stack.size() - 2];
        NavigationItem *bi = below->navigationItem();
        // The lower screen's back item names the button, or else its title does. Eight characters
        // are kept; nine, or none, give the general label.
        back = bi->backBarButtonItem() ? bi->backBarButtonItem()->title() : bi->title();
        if (back.isEmpty() || back.size() > 8)
            back = QStringLiteral("返回");
    }
    m_bar->setItem(
        top->navigationItem(), back, [this] { popViewControllerAnimated(true); },
        NavigationBar::Change(change));
}

void NavigationController::pushViewController(ViewController *controller, bool animated) {
    if (!controller || controller == this)
        return;
    m_transition->finish();
    m_stack.removeAll(nullptr);
    // A controller can be on the stack only once; pushing it again is ignored.
    if (m_stack.contains(controller))
        return;
    adopt(controller);
    ViewController *from = topViewController();
    m_stack.append(controller);
    if (!m_content) { // our view is not loaded yet: it shows the top when it loads
        return;
    }
    QWidget *to = controller->view();
    to->setParent(m_content);
    to->setGeometry(contentRect());
    to->show();
    to->raise();
    updateBar(int(animated ? NavigationBar::Change::Push : NavigationBar::Change::Set));
    // Kept in a variable that the callback captures, so each begin call gets its matching end call
    // even if our own appearance changes during the slide.
    const bool onScreen =
        appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    const int w = contentRect().width();
    // The old view moves left by only a third while the new one covers it from the right: at width
    // 320 it goes to -106 as the new one travels from 320 to 0.
    if (from && from->isViewLoaded())
        m_transition->add(from->view(), "pos", QPoint(0, 0), QPoint(-w / 3, 0));
    m_transition->add(to, "pos", QPoint(w, 0), QPoint(0, 0));
    // Set before start, so that the callback's unblocking comes last even if it runs at once.
    setInputBlocked(animated && animationsEnabled());
    QPointer<ViewController> fromGuard(from), toGuard(controller);
    m_transition->start(animated, [this, fromGuard, toGuard, onScreen] {
        setInputBlocked(false);
        // The covered view is hidden and moved back to the origin, undoing the shift, but only if
        // its screen is not on top again.
        if (fromGuard && fromGuard->isViewLoaded() && topViewController() != fromGuard) {
            fromGuard->view()->hide();
            fromGuard->view()->move(0, 0);
        }
        if (onScreen) {
            if (fromGuard)
                fromGuard->endAppearanceTransition();
            if (toGuard)
                toGuard->endAppearanceTransition();
        }
    });
}

ViewController *NavigationController::popViewControllerAnimated(bool animated) {
    m_transition->finish();
    m_stack.removeAll(nullptr);
    if (m_stack.size() < 2)
        return nullptr;
    // The index names the screen to keep on top: with three screens, popTo(1) takes off just the
    // last.
    const QList<ViewController *> popped = popTo(m_stack.size() - 2, animated);
    return popped.isEmpty() ? nullptr : popped.last();
}

QList<ViewController *> NavigationController::popToRootViewControllerAnimated(bool animated) {
    m_transition->finish();
    m_stack.removeAll(nullptr);
    return popTo(0, animated);
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller,
                                                                  bool animated) {
    m_transition->finish();
    m_stack.removeAll(nullptr);
    // Null entries are already gone, so a null or unknown controller gives -1 and nothing is
    // popped.
    const int index = m_stack.indexOf(controller);
    if (index < 0)
        return {};
    return popTo(index, animated);
}

// Shared end of the pop methods, which must first finish the transition and drop null entries. It
// returns the removed screens lowest first: with three screens, index 0 returns the second and
// third, and index 2 returns nothing.
QList<ViewController *> NavigationController::popTo(int index, bool animated) {
    if (index < 0 || index >= m_stack.size() - 1)
        return {};
    ViewController *from = m_stack.last();
    ViewController *to = m_stack[index];
    QList<ViewController *> popped;
    for (int i = index + 1; i < m_stack.size(); ++i)
        popped.append(m_stack[i]);
    // Cut before updateBar runs, since that reads title and back button from the new top.
    m_stack.resize(index + 1);
    if (!m_content) {
        for (ViewController *c : popped)
            release(c);
        return popped;
    }
    // Screens between the two leave without ever showing.
    for (ViewController *c : popped)
        if (c != from)
            release(c);
    QWidget *toView = to->view();
    toView->setParent(m_content);
    toView->setGeometry(contentRect());
    toView->show();
    // The leaving view lies on top and slides off to the right, uncovering the other, which
    // returns from a third to the left.
    from->view()->raise();
    updateBar(int(animated ? NavigationBar::Change::Pop : NavigationBar::Change::Set));
    const bool onScreen =
        appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (onScreen) {
        from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    const int w = contentRect().width();
    m_transition->add(from->view(), "pos", QPoint(0, 0), QPoint(w, 0));
    m_transition->add(toView, "pos", QPoint(-w / 3, 0), QPoint(0, 0));
    setInputBlocked(animated && animationsEnabled());
    QPointer<ViewController> fromGuard(from), toGuard(to);
    m_transition->start(animated, [this, fromGuard, toGuard, onScreen] {
        setInputBlocked(false);
        if (onScreen) {
            if (fromGuard)
                fromGuard->endAppearanceTransition();
            if (toGuard)
                toGuard->endAppearanceTransition();
        }
        // Released last, because this detaches the view and may schedule the controller for
        // deletion, while the calls above still need it.
        if (fromGuard)
            release(fromGuard);
    });
    return popped;
}

} // namespace platform
