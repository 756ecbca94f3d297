#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>

#include "platform/core/NetworkModule.h"

namespace platform {

class WebView;

// Optional callbacks of a web view's delegate.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView *webView) {}
    virtual void webViewDidFinishLoad(WebView *webView) {}
    // The page could not be loaded: no answer, a cut or timed-out transfer,
    // an HTTP error status, a missing local file.
    virtual void webViewDidFailLoadWithError(WebView *webView, const QString &error) {}
};

// Shows one web page: HTML over http(s) fetched with Qt's network stack
// (certificate checks on), or a local file (also a ":/" resource). Images of
// the page are fetched the same way and shown when they arrive. Links to
// http(s) pages load in the view; other addresses go to the system.
//
// Loading is asynchronous. Loading another page, stopLoading() or destroying
// the view ends the running load without any further callback.
class WebView : public QTextBrowser, private NetTransferListener {
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    WebViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate *delegate) { m_delegate = delegate; }

    void loadRequest(const QUrl &url);
    // Loads a local file by path (":/..." for a compiled resource).
    void loadLocalFile(const QString &path);
    void loadHTMLString(const QString &html, const QUrl &baseUrl);
    void stopLoading();
    void reload();

    bool isLoading() const { return m_reply != nullptr; }
    // The address of the page shown or being loaded.
    QUrl requestUrl() const { return m_url; }

    // Images wider than the view are scaled down to its width.
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales);

    // Time-out of a page load without progress, in milliseconds.
    int timeoutInterval() const { return m_timeoutMs; }
    void setTimeoutInterval(int ms) { m_timeoutMs = ms; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void transferFinished(NetTransfer *transfer) override;
    void onPageFinished();
    void onImageFinished(NetTransfer *reply, const QUrl &url);
    void showPage(const QByteArray &bytes, const QByteArray &contentType, const QUrl &base);
    void fail(const QString &error);
    void abortImages();
    void linkClicked(const QUrl &url);
    // Null without the network module.
    QObject *manager();

    WebViewDelegate *m_delegate = nullptr;
    QObject *m_manager = nullptr;
    QPointer<NetTransfer> m_reply;
    QHash<QUrl, QPointer<NetTransfer>> m_imageReplies;
    QSet<QUrl> m_failedImages;
    QUrl m_url;
    bool m_scalesPageToFit = false;
    int m_timeoutMs = 30000;
};

} // namespace platform
