/*
 * Stacks full-size root views and modal presentations in one screen area and wraps each change in
 * the controllers' appearance calls. m_roots and m_modals run from back to front, so searches for
 * the top start at the end. Adding, removing, presenting and dismissing share one m_transition and
 * finish it first, so two slides do not overlap. The lists hold guarded pointers, because
 * controllers and views can be deleted elsewhere, and readers skip the null entries.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayLayer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ViewController.h"

#include <QMouseEvent>

namespace platform {

namespace {

// Eats input while a presentation slides, so a tap cannot land half-way.
class InputBlocker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Returning true ends the handling here, so the event does not travel on to a parent. Other
    // events, such as keys and painting, take the normal route.
    bool event(QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

} // namespace

Window::Window(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qvWindow"));
    setWindowTitle(QStringLiteral("穗岚客"));
    setFixedSize(Width, Height);
    setAttribute(Qt::WA_StyledBackground);
    m_statusBar = new StatusBar(this);
    m_screen = new QWidget(this);
    m_screen->setObjectName(QStringLiteral("qvScreenArea"));
    Appearance::setGround(this, Appearance::frameGround());
    Appearance::setGround(m_screen, Appearance::frameGround());
    // Later siblings lie above earlier ones, so the overlay covers the status bar and screen area,
    // and the blocker made next covers the overlay.
    m_overlay = new OverlayLayer(this);
    m_blocker = new InputBlocker(this);
    m_blocker->setObjectName(QStringLiteral("qvInputBlocker"));
    m_blocker->hide();
    m_transition = new Transition(this);
    connect(Application::sharedApplication(), &Application::statusBarHiddenChanged, this,
            [this](bool, bool animated) { layoutFrame(animated); });
    // Needs all the children made above, since it places each of them.
    layoutFrame();
}

Window::~Window() {
    // The slide's callback captures this window, so it is settled while the members still exist.
    m_transition->finish();
    if (Application::sharedApplication()->keyWindow() == this)
        Application::sharedApplication()->setKeyWindow(nullptr);
    // Views belong to their controllers, not to the window: hand them back.
    for (const QPointer<ViewController> &m : std::as_const(m_modals))
        if (m && m->m_view)
            m->m_view->setParent(nullptr);
    // Destroying a QWidget deletes its children, so a view left in the screen area would be
    // deleted under its controller.
    for (const QPointer<QWidget> &v : std::as_const(m_roots))
        if (v) {
            v->hide();
            v->setParent(nullptr);
        }
    m_overlay->releasePanels();
}

void Window::makeKeyAndVisible() {
    Application::sharedApplication()->setKeyWindow(this);
    show();
}

void Window::layoutFrame(bool) {
    const bool hidden = Application::sharedApplication()->isStatusBarHidden();
    m_statusBar->setGeometry(0, 0, width(), StatusBar::Height);
    m_statusBar->setVisible(!hidden);
    // With a bar 20 high the screen area starts at 20 and is 460 high; with the bar hidden it
    // starts at 0 and takes all 480.
    const int top = hidden ? 0 : StatusBar::Height;
    m_screen->setGeometry(0, top, width(), height() - top);
    // In coordinates of the screen area, so it starts at 0,0 whether or not the bar is shown.
    const QRect inner(0, 0, m_screen->width(), m_screen->height());
    for (const QPointer<QWidget> &v : std::as_const(m_roots))
        if (v)
            v->setGeometry(inner);
    for (const QPointer<ViewController> &m : std::as_const(m_modals))
        if (m && m->m_view)
            m->m_view->setGeometry(inner);
    // Overlay and blocker are children of the window itself and cover the status bar too.
    m_overlay->setGeometry(rect());
    m_blocker->setGeometry(rect());
}

void Window::resizeEvent(QResizeEvent *) {
    layoutFrame();
}

void Window::setInputBlocked(bool blocked) {
    m_blocker->setVisible(blocked);
    // Raised each time, to lie above siblings that were raised since the last slide.
    if (blocked)
        m_blocker->raise();
}

void Window::addSubview(QWidget *view) {
    if (!view)
        return;
    m_transition->finish();
    // A view added again moves to the front instead of being listed twice.
    m_roots.removeAll(view);
    m_roots.removeAll(nullptr);
    m_roots.append(view);
    view->setParent(m_screen);
    view->setGeometry(0, 0, m_screen->width(), m_screen->height());
    // setParent hides a widget, so it has to be shown again afterwards.
    view->show();
    view->raise();
    // Modal presentations stay in front of root views.
    for (const QPointer<ViewController> &m : std::as_const(m_modals))
        if (m && m->m_view)
            m->m_view->raise();
    if (ViewController *c = ViewController::controllerForView(view)) {
        // Under a modal presentation the new root stays covered, so it gets no calls yet;
        // dismissModal makes them when it uncovers the front root.
        if (m_modals.isEmpty()) {
            c->beginAppearanceTransition(true, false);
            c->endAppearanceTransition();
        }
    }
}

void Window::removeSubview(QWidget *view) {
    if (!view || !m_roots.contains(view))
        return;
    m_transition->finish();
    // Taken off the list before the hooks run, so rootViewController() already answers with the
    // next root. The "will" call comes while the view is still shown, the "did" call after it is
    // detached.
    m_roots.removeAll(view);
    ViewController *c = ViewController::controllerForView(view);
    if (c)
        c->beginAppearanceTransition(false, false);
    view->hide();
    view->setParent(nullptr);
    if (c)
        c->endAppearanceTransition();
}

QList<QWidget *> Window::subviews() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &v : m_roots)
        if (v)
            out.append(v);
    return out;
}

ViewController *Window::rootViewController() const {
    // The last view that has a controller wins; plain widgets in front of it are passed over.
    for (int i = m_roots.size() - 1; i >= 0; --i)
        if (ViewController *c = ViewController::controllerForView(m_roots[i]))
            return c;
    return nullptr;
}

ViewController *Window::topViewController() const {
    for (int i = m_modals.size() - 1; i >= 0; --i)
        if (m_modals[i])
            return m_modals[i];
    return rootViewController();
}

QList<ViewController *> Window::modalViewControllers() const {
    QList<ViewController *> out;
    for (const QPointer<ViewController> &m : m_modals)
        if (m)
            out.append(m);
    return out;
}

// Climbs from the controller to its container, or else its presenter, until a loaded view lies in
// a Window. It reads m_view directly because view() would load the view as a side effect.
Window *Window::windowFor(const ViewController *controller) {
    for (const ViewController *c = controller; c;) {
        if (c->m_view)
            if (auto *w = qobject_cast<Window *>(c->m_view->window()))
                return w;
        c = c->m_parentController ? c->m_parentController.data() : c->m_presenting.data();
    }
    return Application::sharedApplication()->keyWindow();
}

// With modals A and B, index 1 gives A and index 0 gives the front root controller.
ViewController *Window::controllerBelow(int modalIndex) const {
    for (int i = modalIndex - 1; i >= 0; --i)
        if (m_modals[i])
            return m_modals[i];
    return rootViewController();
}

void Window::presentModal(ViewController *controller, bool animated) {
    m_transition->finish();
    // Asked before the append, or the answer would be the new controller itself.
    ViewController *below = topViewController();
    m_modals.append(controller);
    QWidget *v = controller->view();
    v->setParent(m_screen);
    const QRect inner(0, 0, m_screen->width(), m_screen->height());
    v->setGeometry(inner);
    v->show();
    v->raise();
    if (below)
        below->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Either controller can be deleted during the slide, so the callback holds guarded pointers.
    QPointer<ViewController> belowGuard(below), guard(controller);
    // Blocks only when a slide will really run, and before start, so the callback that lifts the
    // block cannot come first.
    setInputBlocked(animated && animationsEnabled());
    // The view enters from just below the screen area, from y = 460 to 0 when the bar is shown.
    m_transition->add(v, "pos", QPoint(0, inner.height()), QPoint(0, 0));
    m_transition->start(animated, [this, belowGuard, guard] {
        setInputBlocked(false);
        if (belowGuard) {
            // The covered view is hidden only at the end, as it shows during the slide, and only
            // if the new controller still lives; otherwise nothing would be left on screen.
            if (belowGuard->m_view && guard)
                belowGuard->m_view->hide();
            belowGuard->endAppearanceTransition();
        }
        if (guard)
            guard->endAppearanceTransition();
    });
}

// done must be callable. It runs at once when the controller is not presented here, otherwise
// after the slide.
void Window::dismissModal(ViewController *controller, bool animated, std::function<void()> done) {
    m_transition->finish();
    const int index = m_modals.indexOf(controller);
    if (index < 0) {
        done();
        return;
    }
    ViewController *below = controllerBelow(index);
    // Removed before the slide, so topViewController() no longer answers with the controller that
    // is leaving.
    m_modals.removeAt(index);
    // presentModal hid this view; it must be back before the sliding view uncovers it.
    if (below && below->m_view)
        below->m_view->show();
    controller->beginAppearanceTransition(false, animated);
    if (below)
        below->beginAppearanceTransition(true, animated);
    QPointer<ViewController> belowGuard(below), guard(controller);
    QWidget *v = controller->view();
    setInputBlocked(animated && animationsEnabled());
    // Starts from where the view is now and ends just below the screen area.
    m_transition->add(v, "pos", v->pos(), QPoint(0, m_screen->height()));
    m_transition->start(animated, [this, belowGuard, guard, done] {
        setInputBlocked(false);
        if (guard) {
            if (guard->m_view) {
                guard->m_view->hide();
                guard->m_view->setParent(nullptr);
            }
            guard->endAppearanceTransition();
        }
        if (belowGuard)
            belowGuard->endAppearanceTransition();
        // Comes last because the controller may be deleted once it is let go, and its final
        // appearance call has to come before that.
        done();
    });
}

// Drops the list entry only; the view and the appearance state stay as they are.
void Window::forgetModal(ViewController *controller) {
    m_modals.removeAll(controller);
}

void removeFromSuperview(QWidget *view) {
    if (!view)
        return;
    if (auto *w = qobject_cast<Window *>(view->window())) {
        // Only root views are listed here. A nested view, or that of a modal presentation, is just
        // hidden and detached, without appearance calls.
        if (w->subviews().contains(view)) {
            w->removeSubview(view);
            return;
        }
    }
    view->hide();
    view->setParent(nullptr);
}

} // namespace platform
