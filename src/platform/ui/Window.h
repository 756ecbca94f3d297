#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

class OverlayLayer;
class StatusBar;
class Transition;
class ViewController;

// The application's one window: the 320 × 480 phone frame with the status bar
// (20) on top of the screen area. Root views (the tab bar's, a navigation
// stack's) are added with addSubview; the one added last is in front. Modal
// presentations cover the screen area; alerts and action sheets lie above
// everything in the overlay layer.
class Window : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 320;
    static constexpr int Height = 480;

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // Becomes the application's key window and shows itself.
    void makeKeyAndVisible();

    // Adds a view in front of the others, filling the screen area. A view of a
    // controller gets viewWillAppear/viewDidAppear (and its stack with it).
    void addSubview(QWidget *view);
    // Takes a root view off the window (viewWillDisappear/viewDidDisappear);
    // the view is not deleted. Views not on the window are ignored.
    void removeSubview(QWidget *view);
    QList<QWidget *> subviews() const;

    // The controller of the front root view, and the topmost controller on
    // screen (the last modal presentation, else the front root).
    ViewController *rootViewController() const;
    ViewController *topViewController() const;
    QList<ViewController *> modalViewControllers() const;

    StatusBar *statusBar() const { return m_statusBar; }
    QWidget *screenArea() const { return m_screen; }
    OverlayLayer *overlayLayer() const { return m_overlay; }

    // The window a controller is shown in (or, failing that, the key window).
    static Window *windowFor(const ViewController *controller);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ViewController;
    void presentModal(ViewController *controller, bool animated);
    void dismissModal(ViewController *controller, bool animated, std::function<void()> done);
    void forgetModal(ViewController *controller);
    void layoutFrame(bool animated = false);
    void setInputBlocked(bool blocked);
    ViewController *controllerBelow(int modalIndex) const;

    StatusBar *m_statusBar;
    QWidget *m_screen;
    OverlayLayer *m_overlay;
    QWidget *m_blocker;
    Transition *m_transition;
    QList<QPointer<QWidget>> m_roots;
    QList<QPointer<ViewController>> m_modals;
};

// Takes a view off its superview: a root view off its window (with the
// disappearance calls), any other view off its parent widget.
void removeFromSuperview(QWidget *view);

} // namespace platform
