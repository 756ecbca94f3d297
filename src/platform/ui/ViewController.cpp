/*
 * Runs the life of a screen: loads its view on first use, links modal controllers to their
 * presenters and steps the appearance callbacks. Presented controllers form a chain through
 * m_modal and m_presenting, which are set and cleared as a pair. Each beginAppearanceTransition()
 * needs a later endAppearanceTransition(), and both pass on to the controllers from
 * appearanceChildren(). If a Window is found it does the showing and hiding; otherwise the code
 * here does.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"

#include <QEvent>

namespace platform {

namespace {
const char *const kControllerProperty = "qvViewController";
}

// Tells a controller when its view changed size.
class ViewLayoutFilter : public QObject {
public:
    // The controller is the filter's QObject parent, so the filter is destroyed with it.
    explicit ViewLayoutFilter(ViewController *c) : QObject(c), m_c(c) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize && watched == m_c->m_view)
            m_c->viewDidLayout();
        return false;
    }

private:
    ViewController *m_c;
};

ViewController::ViewController(QObject *parent) : QObject(parent) {
    Application::sharedApplication()->registerController(this);
}

// Cuts the links to both neighbours in the modal chain, so neither keeps a pointer to a dead
// controller, then deletes the view, which the controller owns wherever it sits in the widget
// tree.
ViewController::~ViewController() {
    Application::sharedApplication()->unregisterController(this);
    if (m_modal && m_modal->m_presenting == this) {
        m_modal->m_presenting = nullptr;
        if (Window *w = Window::windowFor(this))
            w->forgetModal(m_modal);
    }
    if (m_presenting && m_presenting->m_modal == this) {
        m_presenting->m_modal = nullptr;
        if (Window *w = Window::windowFor(this))
            w->forgetModal(this);
    }
    delete m_view.data();
}

QWidget *ViewController::view() {
    // The flag stops endless recursion when a loadView() override calls view() before it has set
    // one; that inner call gets null.
    if (!m_view && !m_loadingView) {
        m_loadingView = true;
        loadView();
        if (!m_view)
            setView(new QWidget);
        m_loadingView = false;
        viewDidLoad();
    }
    return m_view;
}

// Takes ownership and deletes the previous view; the check for the same view keeps it from
// deleting the one being set. After null, the next view() loads afresh and calls viewDidLoad()
// again.
void ViewController::setView(QWidget *view) {
    if (m_view == view)
        return;
    delete m_view.data();
    m_view = view;
    if (view) {
        view->setProperty(kControllerProperty, QVariant::fromValue<QObject *>(this));
        view->installEventFilter(new ViewLayoutFilter(this));
        if (view->objectName().isEmpty())
            view->setObjectName(QStringLiteral("qvScreenView"));
        // Screens of their own make (a named view) draw their own ground.
        if (view->objectName() == QLatin1String("qvScreenView"))
            platform::Appearance::setGround(view, platform::Appearance::screenGround());
        view->setAttribute(Qt::WA_StyledBackground);
        view->resize(320, 416);
    }
}

void ViewController::loadView() {
    auto *v = new QWidget;
    v->setObjectName(QStringLiteral("qvScreenView"));
    setView(v);
}

void ViewController::setTitle(const QString &title) {
    m_title = title;
    navigationItem()->setTitle(title);
    // Only an empty tab title is filled, so a tab title set earlier stays when the screen's title
    // changes.
    if (tabBarItem()->title().isEmpty())
        tabBarItem()->setTitle(title);
}

NavigationItem *ViewController::navigationItem() {
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(this);
    return m_navigationItem;
}

TabBarItem *ViewController::tabBarItem() {
    if (!m_tabBarItem)
        m_tabBarItem = new TabBarItem(this);
    return m_tabBarItem;
}

NavigationController *ViewController::navigationController() const {
    for (ViewController *c = m_parentController; c; c = c->m_parentController)
        if (auto *nav = qobject_cast<NavigationController *>(c))
            return nav;
    return nullptr;
}

TabBarController *ViewController::tabBarController() const {
    for (ViewController *c = m_parentController; c; c = c->m_parentController)
        if (auto *tab = qobject_cast<TabBarController *>(c))
            return tab;
    return nullptr;
}

// Sets the link that the container lookups climb; the QObject parent, and with it ownership, stays
// as it was.
void ViewController::setParentController(ViewController *child, ViewController *parent) {
    if (child)
        child->m_parentController = parent;
}

// Looks at this very widget, not its ancestors; one that setView() never marked gives null.
ViewController *ViewController::controllerForView(const QWidget *view) {
    if (!view)
        return nullptr;
    return qobject_cast<ViewController *>(view->property(kControllerProperty).value<QObject *>());
}

void ViewController::presentModalViewController(ViewController *controller, bool animated) {
    // A controller already in a modal chain is refused, so the chain cannot form a loop.
    if (!controller || controller == this || controller->m_presenting || controller->m_modal)
        return;
    ViewController *presenter = this;
    // Presents from the top of the chain: if A shows B, asking A to show C makes B the presenter.
    while (presenter->m_modal)
        presenter = presenter->m_modal;
    presenter->m_modal = controller;
    controller->m_presenting = presenter;
    // Only a controller without a parent is adopted and later deleted on dismissal; any other
    // stays with its owner.
    if (!controller->parent()) {
        controller->setParent(presenter);
        controller->m_ownedByPresenter = true;
    }
    Window *w = Window::windowFor(presenter);
    if (w) {
        w->presentModal(controller, animated);
        return;
    }
    // No window: show it on its own so it still gets its life cycle.
    QWidget *v = controller->view();
    v->resize(320, 460);
    controller->beginAppearanceTransition(true, false);
    v->show();
    controller->endAppearanceTransition();
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
    ViewController *presented = m_modal;
    ViewController *presenter = this;
    if (!presented) {
        // Asked by the presented controller or by a screen inside it.
        for (ViewController *c = this; c; c = c->m_parentController) {
            if (c->m_presenting) {
                presented = c;
                presenter = c->m_presenting;
                break;
            }
        }
    }
    if (!presented)
        return;
    // Whatever the presented controller itself presented goes first.
    if (presented->m_modal)
        presented->dismissModalViewControllerAnimated(false);
    // Unlinked before the hiding starts, so a callback run meanwhile can already present something
    // new from here.
    presenter->m_modal = nullptr;
    presented->m_presenting = nullptr;
    const bool owned = std::exchange(presented->m_ownedByPresenter, false);
    QPointer<ViewController> guard(presented);
    // The guard covers a controller destroyed before this runs. Deletion is deferred because the
    // dismissal may have been called from the controller's own code.
    auto release = [guard, owned] {
        if (guard && owned)
            guard->deleteLater();
    };
    if (Window *w = Window::windowFor(presented)) {
        w->dismissModal(presented, animated, release);
        return;
    }
    presented->beginAppearanceTransition(false, false);
    if (presented->m_view)
        presented->m_view->hide();
    presented->endAppearanceTransition();
    release();
}

// Does nothing if the view is already in, or on its way to, the wanted state. A transition may
// turn round halfway: viewWillDisappear() can then follow viewWillAppear() with no viewDidAppear()
// between.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
    if (m_appearance == target)
        return;
    if (appearing && m_appearance == Appearance::Appeared)
        return;
    if (!appearing && m_appearance == Appearance::Disappeared)
        return;
    m_lastAnimated = animated;
    view(); // the view is loaded before it appears
    // Set before the callback, so a repeated call from inside it returns at once.
    m_appearance = target;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (ViewController *child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

// Completes whichever transition is under way, with the animated flag kept from its start; with
// none under way it returns without telling the children.
void ViewController::endAppearanceTransition() {
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_lastAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_lastAnimated);
    } else {
        return;
    }
    for (ViewController *child : appearanceChildren())
        child->endAppearanceTransition();
}

// Empty, so an override has no base behaviour to preserve.
void ViewController::viewDidLoad() {}
void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}
void ViewController::viewDidUnload() {}
void ViewController::didReceiveMemoryWarning() {}

} // namespace platform
