/*
 * Loads one page at a time into a text browser, from a local file read at once or from a web
 * transfer that reports its end through transferFinished. Both ways meet in showPage, which
 * decodes the bytes and sets the document; the document then asks loadResource for its images, and
 * web images become transfers of their own. m_reply holds the page transfer and m_imageReplies the
 * image transfers by resolved address. loadRequest and loadHTMLString call stopLoading first, so
 * an earlier page's transfers cannot report into the new one.
 */
#include "platform/ui/WebView.h"

#include "platform/ui/OpenURL.h"

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextDocument>

namespace platform {

namespace {

bool isWebScheme(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isLocalScheme(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

// Turns "qrc:/web/a.html" into ":/web/a.html", the form QFile and QImage open.
QString localPath(const QUrl &url) {
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0)
        return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

QString decodeHtml(const QByteArray &bytes, const QByteArray &contentType) {
    // The charset of the Content-Type wins, then a <meta> of the page, then UTF-8.
    std::optional<QStringConverter::Encoding> encoding;
    // The lower-cased copy serves the search only; the name is cut from the original, 8 characters
    // further on. From 'text/html; charset="ISO-8859-1"; x=1' this leaves ISO-8859-1.
    const int at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray name = contentType.mid(at + 8).trimmed();
        const int end = name.indexOf(';');
        if (end >= 0)
            name.truncate(end);
        // An unknown name gives an empty optional, so the page's own declaration still gets its
        // turn.
        encoding = QStringConverter::encodingForName(name.trimmed().replace('"', "").constData());
    }
    if (!encoding)
        encoding = QStringConverter::encodingForHtml(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

} // namespace

WebView::WebView(QWidget *parent) : QTextBrowser(parent) {
    // Never let QTextBrowser follow links or fetch anything itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With link opening off, a click only emits this signal, and linkClicked decides where it
    // goes.
    connect(this, &QTextBrowser::anchorClicked, this, &WebView::linkClicked);
}

WebView::~WebView() {
    // Cleared before the transfers are released, so teardown cannot call into a delegate that is
    // already gone.
    m_delegate = nullptr;
    stopLoading();
}

// Made on first need and then kept. Without the network module it stays null, and the next call
// tries again.
QObject *WebView::manager() {
    if (!m_manager) {
        if (NetworkModule *net = networkModule())
            m_manager = net->createManager(QString(), this); // no disk cache
    }
    return m_manager;
}

void WebView::setScalesPageToFit(bool scales) {
    // The flag is read as each image is decoded; the page on show is not laid out again.
    m_scalesPageToFit = scales;
}

void WebView::loadRequest(const QUrl &url) {
    stopLoading();
    // Set before anything can fail, so reload() after a failure tries the same address again.
    m_url = url;
    m_failedImages.clear();
    if (m_delegate)
        m_delegate->webViewDidStartLoad(this);

    // An address with a path but no scheme, such as "/tmp/a.html", is taken as a file path.
    if (isLocalScheme(url) || (url.scheme().isEmpty() && !url.path().isEmpty())) {
        const QString path = url.scheme().isEmpty() ? url.path() : localPath(url);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(tr("cannot open %1").arg(path));
            return;
        }
        // The base lets relative addresses resolve beside the page: for ":/web/a.html" it is
        // "qrc:/web/a.html", and "pic.png" becomes "qrc:/web/pic.png".
        const QUrl base = path.startsWith(QLatin1Char(':')) ? QUrl(QLatin1String("qrc") + path)
                                                            : QUrl::fromLocalFile(path);
        // Without a content type the page is treated as HTML. The delegate hears of start and
        // finish before loadRequest returns.
        showPage(file.readAll(), QByteArray(), base);
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(this);
        return;
    }
    if (!isWebScheme(url)) {
        fail(tr("unsupported address %1").arg(url.toString()));
        return;
    }

    QObject *access = manager();
    m_reply = access ? networkModule()->get(access, url, m_timeoutMs) : nullptr;
    if (!m_reply) {
        fail(tr("no network support"));
        return;
    }
    m_reply->setListener(this);
}

void WebView::loadLocalFile(const QString &path) {
    if (path.startsWith(QLatin1Char(':')))
        loadRequest(QUrl(QLatin1String("qrc") + path));
    else
        loadRequest(QUrl::fromLocalFile(path));
}

// Calls no delegate method. The base is set before the HTML because image lookups resolve against
// it.
void WebView::loadHTMLString(const QString &html, const QUrl &baseUrl) {
    stopLoading();
    m_url = baseUrl;
    m_failedImages.clear();
    document()->setBaseUrl(baseUrl);
    setHtml(html);
}

void WebView::stopLoading() {
    if (m_reply) {
        NetTransfer *reply = m_reply;
        // Cleared before the release, so isLoading() is already false and transferFinished can no
        // longer match this transfer.
        m_reply = nullptr;
        reply->release(); // no callback follows
    }
    abortImages();
}

void WebView::reload() {
    if (m_url.isValid())
        loadRequest(m_url);
}

void WebView::abortImages() {
    const auto replies = m_imageReplies;
    m_imageReplies.clear();
    for (const QPointer<NetTransfer> &reply : replies) {
        if (reply)
            reply->release(); // no callback follows
    }
}

void WebView::transferFinished(NetTransfer *transfer) {
    if (transfer == m_reply) {
        onPageFinished();
        return;
    }
    for (auto it = m_imageReplies.cbegin(); it != m_imageReplies.cend(); ++it) {
        if (it.value() == transfer) {
            onImageFinished(transfer, it.key());
            return;
        }
    }
}

void WebView::onPageFinished() {
    NetTransfer *reply = m_reply;
    if (!reply)
        return;
    // Cleared before the delegate is told, so a new load started from its callback is not mistaken
    // for this one.
    m_reply = nullptr;
    reply->release(); // finished: read on below until the event loop frees it

    const int status = reply->statusCode();
    // A transfer error takes precedence over the status. A 404 reports "HTTP status 404" and its
    // body is not shown.
    if (reply->hasError() || status >= 400) {
        fail(reply->hasError() ? reply->errorString() : tr("HTTP status %1").arg(status));
        return;
    }
    // linkClicked compares against this address to recognise links within the page.
    m_url = reply->url();
    showPage(reply->readAll(), reply->contentType(), reply->url());
    if (m_delegate)
        m_delegate->webViewDidFinishLoad(this);
}

void WebView::showPage(const QByteArray &bytes, const QByteArray &contentType, const QUrl &base) {
    document()->setBaseUrl(base);
    const QString text = decodeHtml(bytes, contentType);
    // A prefix test, so "text/plain; charset=utf-8" matches too and any tags in it appear as text.
    if (contentType.startsWith("text/plain"))
        setPlainText(text);
    else
        setHtml(text);
    verticalScrollBar()->setValue(0);
}

void WebView::fail(const QString &error) {
    if (m_delegate)
        m_delegate->webViewDidFailLoadWithError(this, error);
}

QVariant WebView::loadResource(int type, const QUrl &name) {
    // Other resources, style sheets among them, are refused and never fetched.
    if (type != QTextDocument::ImageResource)
        return {};
    const QUrl url = document()->baseUrl().resolved(name);
    QImage image;
    if (isLocalScheme(url)) {
        image.load(localPath(url));
    } else if (isWebScheme(url)) {
        // Fetched in the background; the document gets it through addResource.
        if (!m_imageReplies.contains(url) && !m_failedImages.contains(url)) {
            QObject *access = manager();
            NetTransfer *reply = access ? networkModule()->get(access, url, m_timeoutMs) : nullptr;
            if (!reply) {
                // Remembered so that later layouts do not ask again; the next load clears the set.
                m_failedImages.insert(url);
                return {};
            }
            m_imageReplies.insert(url, reply);
            reply->setListener(this);
        }
        return {};
    }
    if (image.isNull())
        return {};
    // A 640×200 image in a 320 wide viewport becomes 320×100. A viewport without width yet leaves
    // the image as it is.
    if (m_scalesPageToFit && image.width() > viewport()->width() && viewport()->width() > 0)
        image = image.scaledToWidth(viewport()->width(), Qt::SmoothTransformation);
    return image;
}

void WebView::onImageFinished(NetTransfer *reply, const QUrl &url) {
    m_imageReplies.remove(url);
    reply->release(); // finished: read on below until the event loop frees it
    QImage image;
    if (!reply->hasError())
        image.loadFromData(reply->readAll());
    if (image.isNull()) {
        m_failedImages.insert(url);
        return;
    }
    if (m_scalesPageToFit && image.width() > viewport()->width() && viewport()->width() > 0)
        image = image.scaledToWidth(viewport()->width(), Qt::SmoothTransformation);
    document()->addResource(QTextDocument::ImageResource, url, image);
    // Lay the page out again so the image takes its place.
    const int scroll = verticalScrollBar()->value();
    // Adding the resource does not lay out text already placed, so the whole document is marked.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
    // The new layout can change the page height; putting the offset back keeps the reader's place.
    verticalScrollBar()->setValue(scroll);
}

void WebView::linkClicked(const QUrl &link) {
    const QUrl url = document()->baseUrl().resolved(link);
    // Links within the page only scroll. With "page.html#a" loaded, "page.html#b" matches once
    // both fragments are removed, so nothing is fetched again.
    if (link.toString().startsWith(QLatin1Char('#')) ||
        (url.adjusted(QUrl::RemoveFragment) == m_url.adjusted(QUrl::RemoveFragment) &&
         url.hasFragment())) {
        scrollToAnchor(url.fragment());
        return;
    }
    if (isWebScheme(url) || isLocalScheme(url))
        loadRequest(url);
    else
        openURL(url);
}

} // namespace platform
