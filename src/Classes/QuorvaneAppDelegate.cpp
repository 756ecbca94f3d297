/*
 * Builds the tab bar and the login stack once, in the constructor, and from then on only swaps
 * their views in a single window. applicationDidFinishLaunching() puts in the first view and shows
 * the window; login() and loadHomeView() exchange the views afterwards. Quitting arrives through
 * the aboutToQuit signal connected in the constructor.
 */
#include "Classes/QuorvaneAppDelegate.h"

#include "Classes/Common/Common.h"
#include "Classes/Common/LaunchDecision.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

namespace {
// Set by the constructor and cleared by the destructor; it does not own the delegate.
QuorvaneAppDelegate *g_delegate = nullptr;

platform::NavigationController *stackFor(platform::ViewController *root, const QString &title,
                                         const QString &icon) {
    auto *nav = new platform::NavigationController(root);
    nav->tabBarItem()->setTitle(title);
    // Read as the PNG it is: left to guess, the reader would load every image
    // plugin to ask it about the file, before the first frame.
    QImageReader reader(icon, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    // A file that does not decode as PNG gets a second try, with the format detected from its
    // contents.
    if (image.isNull())
        image.load(icon);
    // Two pixels per logical unit: a 60 by 60 image takes up 30 by 30. Set after loading, because
    // load() replaces the image.
    image.setDevicePixelRatio(2);
    nav->tabBarItem()->setImage(image);
    return nav;
}
} // namespace

QuorvaneAppDelegate::QuorvaneAppDelegate(const RootScreens &screens, QObject *parent)
    : QObject(parent), m_window(new platform::Window),
      m_rootTabBarController(new platform::TabBarController(this)),
      m_loginNavigationCtrl(new platform::NavigationController(screens.login, this)) {
    g_delegate = this;
    QList<platform::ViewController *> tabs;
    // A null screen gets no tab, so indexes depend on what was given: without metroHome, settings
    // is tab 0.
    if (screens.metroHome)
        tabs.append(stackFor(screens.metroHome, QStringLiteral("城市地铁"),
                             QStringLiteral(":/images/tab_metro.png")));
    if (screens.settings)
        tabs.append(stackFor(screens.settings, QStringLiteral("设置"),
                             QStringLiteral(":/images/tab_setting.png")));
    m_rootTabBarController->setViewControllers(tabs);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this,
                &QuorvaneAppDelegate::applicationWillTerminate);
}

QuorvaneAppDelegate::~QuorvaneAppDelegate() {
    // If a later delegate has taken over the pointer, destroying this one must not clear it.
    if (g_delegate == this)
        g_delegate = nullptr;
    delete m_window;
}

QuorvaneAppDelegate *QuorvaneAppDelegate::sharedDelegate() {
    return g_delegate;
}

void QuorvaneAppDelegate::applicationDidFinishLaunching() {
    Common::setGlobalProperties();
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(
        QStringLiteral("CACHE_PELQIN_USER_ID"));
    const int userId = launchUserIdFromStoredValue(stored);
    if (userId != 0) {
        Common::setUserID(userId);
        m_window->addSubview(m_rootTabBarController->view());
    } else {
        m_window->addSubview(m_loginNavigationCtrl->view());
    }
    m_window->makeKeyAndVisible();
}

// Swaps views only. The stored user id stays, so unless it is cleared elsewhere the next launch
// opens the tab bar again.
void QuorvaneAppDelegate::login() {
    platform::removeFromSuperview(m_rootTabBarController->view());
    m_window->addSubview(m_loginNavigationCtrl->view());
}

void QuorvaneAppDelegate::loadHomeView() {
    // Chosen before the view goes in, so the previously selected tab does not show first.
    m_rootTabBarController->setSelectedIndex(0);
    platform::removeFromSuperview(m_loginNavigationCtrl->view());
    m_window->addSubview(m_rootTabBarController->view());
}

void QuorvaneAppDelegate::applicationWillTerminate() {
    // Comes before the wait, as a worker held up in a request could otherwise use up the whole
    // 5000 ms.
    BSNetworkSession::abandonWorkerRequests();
    // A worker between two steps (a database write, say) ends on its own.
    constexpr int kWorkersGraceMs = 5000;
    // Running out of time only logs a warning; quitting goes on.
    if (!platform::waitForWorkers(kWorkersGraceMs))
        qWarning("Workers still running at quit");
}
