#pragma once

#include <QList>
#include <QUrl>

#include <functional>

namespace platform {

// Hands a URL ("tel:", "http:", "mailto:") to the system. Returns whether it
// was accepted. Tests install a handler that records the calls instead.
bool openURL(const QUrl &url);

using OpenURLHandler = std::function<bool(const QUrl &url)>;
// Test seam: replaces the system while set; an empty handler restores it.
void setOpenURLHandler(OpenURLHandler handler);

// Test helper: records every URL opened from now on (and opens none) until
// the recorder is destroyed.
class OpenURLRecorder {
public:
    OpenURLRecorder();
    ~OpenURLRecorder();
    OpenURLRecorder(const OpenURLRecorder &) = delete;
    OpenURLRecorder &operator=(const OpenURLRecorder &) = delete;
    const QList<QUrl> &urls() const { return m_urls; }

private:
    QList<QUrl> m_urls;
};

} // namespace platform
