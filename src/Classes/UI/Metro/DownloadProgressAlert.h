#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>

class BSHttpURLConnection;

namespace platform {
class ActivityIndicatorView;
class AlertView;
class AlertViewDelegate;
class Label;
class ProgressView;
} // namespace platform

// The alert a screen shows while it downloads: a title, a large spinner, a progress bar and the
// figures "received K / expected K", and one button ("取消") that reaches the screen as a click on
// the alert. It follows the screen's connection itself (the answer's length and every piece
// received); the figures are drawn from the event loop, at most once per pass, so receiving is
// never held up by drawing.
class DownloadProgressAlert : public QObject {
public:
    // spinnerX: the spinner's left edge inside the alert.
    DownloadProgressAlert(const QString &title, platform::AlertViewDelegate *delegate, int tag,
                          int spinnerX = 45, QObject *parent = nullptr);
    ~DownloadProgressAlert() override;

    platform::AlertView *downloadAlertView() const { return m_downloadAlertView.get(); }
    platform::ProgressView *downloadProgressView() const { return m_downloadProgressView; }
    platform::Label *downloadLabel() const { return m_downloadLabel; }

    qint64 currentContentLength() const { return m_currentContentLength; }
    qint64 contentLength() const { return m_contentLength; }

    // A new download on source: counts from zero, figures follow from now on.
    void begin(BSHttpURLConnection *source);
    // The answer's announced length (-1 when unknown).
    void setContentLength(qint64 length) { m_contentLength = length; }
    void addReceived(qint64 bytes);
    // The whole answer is in: the figures stay as they are.
    void finishReceiving();
    // Draws the current figures now.
    void updateStatus();
    // The download is over: figures cleared, bar at zero, title back to the
    // one given at the start; a figure refresh still pending draws nothing.
    void reset();

private:
    QString m_title;
    std::unique_ptr<platform::AlertView> m_downloadAlertView;
    platform::ActivityIndicatorView *m_downloadSpinner = nullptr;
    platform::ProgressView *m_downloadProgressView = nullptr;
    platform::Label *m_downloadLabel = nullptr;
    qint64 m_currentContentLength = 0;
    qint64 m_contentLength = 0;
    bool m_downloading = false;
    bool m_refreshPending = false;
    QMetaObject::Connection m_lengthFollow;
    QMetaObject::Connection m_dataFollow;
};
