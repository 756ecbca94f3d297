/*
 * Holds the toolkit's shared state in one lazily created object and tells listeners by signal when
 * it changes. Setters store first and emit afterwards, so a slot reads the new value. Controllers
 * are listed by raw pointer and must be unregistered before they die.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>

namespace platform {

Application *Application::sharedApplication() {
    static Application *app = new Application;
    return app;
}

Application::Application() = default;

void Application::setUp() {
    Appearance::install();
}

Window *Application::keyWindow() const {
    return m_keyWindow;
}

void Application::setKeyWindow(Window *window) {
    m_keyWindow = window;
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
    if (m_networkActivity == visible)
        return;
    m_networkActivity = visible;
    emit networkActivityIndicatorVisibleChanged(visible);
}

// Setting the current state again emits nothing, even if animated differs; animated is only passed
// on to listeners.
void Application::setStatusBarHidden(bool hidden, bool animated) {
    if (m_statusBarHidden == hidden)
        return;
    m_statusBarHidden = hidden;
    emit statusBarHiddenChanged(hidden, animated);
}

void Application::sendMemoryWarning() {
    // A handler may pop or delete controllers: walk a guarded copy.
    QList<QPointer<ViewController>> all;
    // Controllers registered by a handler during the walk are not in the copy and get no warning
    // this time.
    for (ViewController *c : std::as_const(m_controllers))
        all.append(c);
    for (const QPointer<ViewController> &c : all)
        if (c)
            c->didReceiveMemoryWarning();
}

void Application::registerController(ViewController *c) {
    m_controllers.append(c);
}

void Application::unregisterController(ViewController *c) {
    m_controllers.removeAll(c);
}

} // namespace platform
