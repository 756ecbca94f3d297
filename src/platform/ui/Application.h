#pragma once

#include <QObject>

namespace platform {

class Window;
class ViewController;

// The application-wide parts of the phone toolkit: the key window, the status
// bar (hidden or shown, network activity indicator) and memory warnings.
// State lives here even when no window exists, so screens can be driven
// without one.
class Application : public QObject {
    Q_OBJECT
public:
    static Application *sharedApplication();

    // Once per process, after QApplication: fonts, style sheet, high-density
    // pixmaps. Safe to call again.
    static void setUp();

    Window *keyWindow() const;
    void setKeyWindow(Window *window);

    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible);

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false);

    // Calls didReceiveMemoryWarning on every screen controller that exists.
    void sendMemoryWarning();

signals:
    void networkActivityIndicatorVisibleChanged(bool visible);
    void statusBarHiddenChanged(bool hidden, bool animated);

private:
    Application();
    friend class ViewController;
    void registerController(ViewController *c);
    void unregisterController(ViewController *c);

    Window *m_keyWindow = nullptr;
    bool m_networkActivity = false;
    bool m_statusBarHidden = false;
    QList<ViewController *> m_controllers;
};

} // namespace platform
