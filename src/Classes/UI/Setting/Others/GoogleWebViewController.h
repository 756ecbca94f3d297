#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QPointer>

// Shows one page of the product web site. The status bar's network activity
// indicator runs while it loads; a page that fails is replaced by the local
// error page.
class GoogleWebViewController : public platform::ViewController, public platform::WebViewDelegate {
    Q_OBJECT
public:
    explicit GoogleWebViewController(QObject *parent = nullptr);
    ~GoogleWebViewController() override;

    platform::WebView *myWebView() const { return m_myWebView; }
    QString webUrl() const { return m_webUrl; }
    // Stores the address; loads it at once when the view exists.
    void setWebUrl(const QString &webUrl);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;

    void webViewDidStartLoad(platform::WebView *webView) override;
    void webViewDidFinishLoad(platform::WebView *webView) override;
    void webViewDidFailLoadWithError(platform::WebView *webView, const QString &error) override;

    // Whether the local error page is what the view shows.
    bool isShowingErrorPage() const { return m_showingErrorPage; }

private:
    void loadWebUrl();

    QPointer<platform::WebView> m_myWebView;
    QString m_webUrl;
    bool m_showingErrorPage = false;
    bool m_interrupted = false; // left while loading: load again on return
};
