/*
 * Loads m_webUrl into a web view and follows the load through delegate callbacks. The address may
 * be set before or after the view exists: viewDidLoad() starts the load in the first case,
 * setWebUrl() in the second. Leaving the screen stops the load and detaches the delegate, and that
 * null delegate is what tells viewWillAppear() to attach again.
 */
#include "Classes/UI/Setting/Others/GoogleWebViewController.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/NibRegistry.h"

#include <QVBoxLayout>

namespace {

const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("GoogleWebViewController"), [](QObject *) {
        return QList<QObject *>{new GoogleWebViewController};
    });

void setNetworkActivity(bool visible) {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(visible);
}

} // namespace

GoogleWebViewController::GoogleWebViewController(QObject *parent)
    : platform::ViewController(parent) {
    Q_UNUSED(registered);
}

GoogleWebViewController::~GoogleWebViewController() {
    // The delegate goes first, so that stopping the load can't call back into an object being
    // destroyed.
    if (m_myWebView) {
        m_myWebView->setDelegate(nullptr);
        m_myWebView->stopLoading();
    }
}

void GoogleWebViewController::setWebUrl(const QString &webUrl) {
    m_webUrl = webUrl;
    if (m_myWebView) {
        m_myWebView->setDelegate(this);
        loadWebUrl();
    }
}

void GoogleWebViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("webPageView"));
    m_myWebView = new platform::WebView(view);
    m_myWebView->setObjectName(QStringLiteral("myWebView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_myWebView);
    setView(view);
}

void GoogleWebViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // The layout keeps the page at the screen's full width and height.
    m_myWebView->setScalesPageToFit(true);
    m_myWebView->setDelegate(this);
    loadWebUrl();
}

void GoogleWebViewController::loadWebUrl() {
    // Both flags belong to the previous load. Clearing m_showingErrorPage lets a failure of the
    // new load bring up the error page again.
    m_showingErrorPage = false;
    m_interrupted = false;
    m_myWebView->loadRequest(QUrl(m_webUrl));
}

void GoogleWebViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // Coming back to a page whose load was cut when the screen was left.
    if (m_myWebView && !m_myWebView->delegate()) {
        // On the first appearance viewDidLoad() has already set the delegate, so this branch is
        // skipped and the page isn't requested twice.
        m_myWebView->setDelegate(this);
        if (m_interrupted)
            loadWebUrl();
    }
}

void GoogleWebViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    if (m_myWebView) {
        // Read before stopLoading(), which would end the load and lose the answer.
        m_interrupted = m_myWebView->isLoading();
        m_myWebView->stopLoading();
        m_myWebView->setDelegate(nullptr);
    }
    // With the delegate detached, no finish or failure callback is left to switch the indicator
    // off.
    setNetworkActivity(false);
}

void GoogleWebViewController::viewDidUnload() {
    platform::ViewController::viewDidUnload();
    if (m_myWebView) {
        m_myWebView->setDelegate(nullptr);
        m_myWebView->stopLoading();
    }
    // From here on setWebUrl() only stores the address, until viewDidLoad() runs for a new view.
    m_myWebView = nullptr;
}

bool GoogleWebViewController::shouldAutorotateToInterfaceOrientation(int) const {
    return true;
}

void GoogleWebViewController::webViewDidStartLoad(platform::WebView *) {
    setNetworkActivity(true);
}

void GoogleWebViewController::webViewDidFinishLoad(platform::WebView *) {
    setNetworkActivity(false);
}

void GoogleWebViewController::webViewDidFailLoadWithError(platform::WebView *webView,
                                                          const QString &) {
    setNetworkActivity(false);
    // The error page itself failing must not start over again.
    if (m_showingErrorPage)
        return;
    const QString path =
        platform::Bundle::pathForResource(QStringLiteral("network_error"), QStringLiteral("html"));
    if (path.isEmpty())
        return;
    // Set before the load starts, so the flag already holds if the failure of the local file is
    // reported during the call.
    m_showingErrorPage = true;
    webView->setScalesPageToFit(true);
    webView->loadLocalFile(path);
}
