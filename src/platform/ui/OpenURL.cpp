/*
 * Passes URLs to the installed handler, or to the desktop services when none is set.
 */
#include "platform/ui/OpenURL.h"

#include <QDesktopServices>

namespace platform {

namespace {
OpenURLHandler &handler() {
    static OpenURLHandler h;
    return h;
}
} // namespace

bool openURL(const QUrl &url) {
    // A relative URL such as "page.html" can be valid yet has no scheme, so it is refused before a
    // handler sees it.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void setOpenURLHandler(OpenURLHandler h) {
    handler() = std::move(h);
}

OpenURLRecorder::OpenURLRecorder() {
    setOpenURLHandler([this](const QUrl &url) {
        m_urls.append(url);
        return true;
    });
}

OpenURLRecorder::~OpenURLRecorder() {
    setOpenURLHandler({});
}

} // namespace platform
