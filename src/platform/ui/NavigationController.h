#pragma once

#include "platform/ui/ViewController.h"

#include <QSet>

namespace platform {

class NavigationBar;
class Transition;

// A stack of screens under a navigation bar. Push and pop slide (or not) and
// call the life-cycle hooks of the screens that leave and come; a push or pop
// asked for while another still slides first completes the running one, so
// the stack never ends half-way. Popping the root does nothing.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController *rootViewController, QObject *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated);
    // The screen taken off, or null when only the root is left.
    ViewController *popViewControllerAnimated(bool animated);
    QList<ViewController *> popToRootViewControllerAnimated(bool animated);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    // The top screen, or what it presents modally.
    ViewController *visibleViewController() const;

    NavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // True while a push or pop slides.
    bool isTransitioning() const;

protected:
    void loadView() override;
    QList<ViewController *> appearanceChildren() const override;
    void viewDidLayout() override;

private:
    void adopt(ViewController *controller);
    void release(ViewController *controller);
    void updateBar(int change = 0);
    QRect contentRect() const;
    QList<ViewController *> popTo(int index, bool animated);
    void setInputBlocked(bool blocked);

    QList<QPointer<ViewController>> m_stack;
    QSet<ViewController *> m_owned;
    NavigationBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_blocker = nullptr;
    Transition *m_transition;
    bool m_barHidden = false;
};

} // namespace platform
