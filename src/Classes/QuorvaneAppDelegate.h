#pragma once

#include <QObject>
#include <QPointer>

namespace platform {
class NavigationController;
class TabBarController;
class ViewController;
class Window;
} // namespace platform

// The application: its window, the home tab bar and the login stack, and the
// switch between the two. The main program hands it the root screens (the
// delegate adopts them): the metro home screen roots the first tab, the
// settings screen (when there is one) another, the login screen the login
// stack. One delegate exists at a time; sharedDelegate() finds it.
class QuorvaneAppDelegate : public QObject {
    Q_OBJECT
public:
    struct RootScreens {
        platform::ViewController *metroHome = nullptr;
        platform::ViewController *settings = nullptr; // optional
        platform::ViewController *login = nullptr;
    };

    explicit QuorvaneAppDelegate(const RootScreens &screens, QObject *parent = nullptr);
    ~QuorvaneAppDelegate() override;

    static QuorvaneAppDelegate *sharedDelegate();

    platform::Window *window() const { return m_window; }
    platform::TabBarController *rootTabBarController() const { return m_rootTabBarController; }
    platform::NavigationController *loginNavigationCtrl() const { return m_loginNavigationCtrl; }

    // The launch decision: the home tab bar when a user id other than 0 is
    // stored, else the login stack; then the window shows.
    void applicationDidFinishLaunching();
    // Shows the login stack in place of the tab bar (the tab stays as it was).
    void login();
    // Shows the tab bar, on its first tab, in place of the login stack.
    void loadHomeView();
    // When the application quits (its event loop has ended): the workers'
    // requests are abandoned and the workers waited for, at most a few
    // seconds, so that none still runs while the process tears down.
    void applicationWillTerminate();

private:
    platform::Window *m_window;
    platform::TabBarController *m_rootTabBarController;
    platform::NavigationController *m_loginNavigationCtrl;
};
