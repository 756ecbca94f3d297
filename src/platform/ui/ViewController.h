#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

// A screen. It owns its view, which is made on first use of view() by
// loadView() (a plain light background, or whatever a subclass builds) and is
// followed by viewDidLoad(). Containers (navigation stack, tab bar, window,
// modal presentation) call the appearance hooks in the order a phone toolkit
// does: viewWillAppear, then viewDidAppear once any animation has ended;
// viewWillDisappear, then viewDidDisappear. A hook is never called twice in a
// row for the same state.
//
// Ownership: a container that receives a controller without a QObject parent
// adopts it and deletes it when it lets go of it (popped, dismissed). A
// controller that has a parent (a screen that keeps it, as the home screen
// keeps its line list) stays its parent's.
class ViewController : public QObject {
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Installs a view built elsewhere (e.g. from a .ui file); the controller
    // owns it. Call before the first view() to replace loadView.
    void setView(QWidget *view);

    QString title() const { return m_title; }
    // Also the navigation item's title and, when that has none, the tab title.
    void setTitle(const QString &title);

    NavigationItem *navigationItem();
    TabBarItem *tabBarItem();

    // The nearest enclosing navigation stack or tab bar (null when none).
    NavigationController *navigationController() const;
    TabBarController *tabBarController() const;
    ViewController *parentViewController() const { return m_parentController; }

    // Modal presentation over the whole screen below the status bar. A second
    // presentation while one is shown goes on top of it.
    void presentModalViewController(ViewController *controller, bool animated);
    // Dismisses what this controller presented; without one, asks the
    // controller that presented this one (or its container) to dismiss it.
    void dismissModalViewControllerAnimated(bool animated);
    ViewController *modalViewController() const { return m_modal; }
    ViewController *presentingViewController() const { return m_presenting; }

    Appearance appearance() const { return m_appearance; }
    bool isVisible() const { return m_appearance == Appearance::Appeared; }

    // The controller that owns a view (null for other widgets).
    static ViewController *controllerForView(const QWidget *view);

    // Container plumbing: starts or ends an appearance change of this
    // controller and of the children it shows.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Life cycle. Subclasses call the base implementation.
    virtual void loadView();
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewDidUnload();
    virtual void didReceiveMemoryWarning();

protected:
    // Children whose appearance follows this controller's (the top of a
    // navigation stack, the selected tab).
    virtual QList<ViewController *> appearanceChildren() const { return {}; }
    // Called by containers when they adopt or let go of a child.
    static void setParentController(ViewController *child, ViewController *parent);
    // Called after the view changed size (containers lay out their children).
    virtual void viewDidLayout() {}

private:
    friend class Window;
    friend class ViewLayoutFilter;

    QPointer<QWidget> m_view;
    QString m_title;
    NavigationItem *m_navigationItem = nullptr;
    TabBarItem *m_tabBarItem = nullptr;
    QPointer<ViewController> m_parentController;
    QPointer<ViewController> m_modal;
    QPointer<ViewController> m_presenting;
    bool m_ownedByPresenter = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_lastAnimated = false;
    bool m_loadingView = false;
};

} // namespace platform
