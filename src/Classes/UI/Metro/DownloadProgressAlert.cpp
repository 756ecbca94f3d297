/*
 * Shows an alert with a spinner, a progress bar and a label of received and expected kilobytes.
 * begin clears the counters and follows a connection's signals; incoming sizes are added up and
 * drawn at most once per queued refresh. finishReceiving stops the following but leaves the last
 * figures, while reset also clears them. m_downloading decides whether a refresh that is already
 * queued may still draw.
 */
#include "Classes/UI/Metro/DownloadProgressAlert.h"

#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"

DownloadProgressAlert::DownloadProgressAlert(const QString &title,
                                             platform::AlertViewDelegate *delegate, int tag,
                                             int spinnerX, QObject *parent)
    : QObject(parent), m_title(title),
      m_downloadAlertView(std::make_unique<platform::AlertView>(title, QStringLiteral(" "),
                                                                delegate, QStringLiteral("取消"))) {
    m_downloadAlertView->setTag(tag);

    // Spinner, bar and label get the alert view as parent, so they are deleted along with it and
    // need no cleanup here.
    m_downloadSpinner = new platform::ActivityIndicatorView(
        platform::ActivityIndicatorView::Style::WhiteLarge, m_downloadAlertView.get());
    m_downloadSpinner->setGeometry(spinnerX, 15, 25, 25);
    m_downloadSpinner->startAnimating();

    m_downloadProgressView = new platform::ProgressView(platform::ProgressView::Style::Default,
                                                        m_downloadAlertView.get());
    m_downloadProgressView->setGeometry(20, 45, 240, 9);
    m_downloadProgressView->setProgress(0);

    m_downloadLabel = new platform::Label(m_downloadAlertView.get());
    m_downloadLabel->setGeometry(20, 55, 240, 21);
    m_downloadLabel->setBackgroundColor(Qt::transparent);
    m_downloadLabel->setTextColor(Qt::white);
    m_downloadLabel->setTextAlignment(Qt::AlignHCenter);
}

DownloadProgressAlert::~DownloadProgressAlert() {
    // No click may reach the screen that is going away.
    m_downloadAlertView->setDelegate(nullptr);
    m_downloadAlertView->dismissWithClickedButtonIndex(0, false);
}

void DownloadProgressAlert::begin(BSHttpURLConnection *source) {
    m_currentContentLength = 0;
    m_contentLength = 0;
    m_downloading = true;
    // Drops the previous source first; otherwise a second begin on the same connection would count
    // each chunk twice.
    disconnect(m_lengthFollow);
    disconnect(m_dataFollow);
    // Without a source the counters are still cleared and m_downloading stays true, but no signals
    // are followed.
    if (!source)
        return;
    m_lengthFollow = connect(source, &BSHttpURLConnection::responseReceived, this,
                             &DownloadProgressAlert::setContentLength);
    m_dataFollow = connect(source, &BSHttpURLConnection::dataReceived, this,
                           &DownloadProgressAlert::addReceived);
}

void DownloadProgressAlert::finishReceiving() {
    m_downloading = false;
    disconnect(m_lengthFollow);
    disconnect(m_dataFollow);
}

void DownloadProgressAlert::addReceived(qint64 bytes) {
    m_currentContentLength += bytes;
    // Chunks that arrive while a refresh is waiting are only added up, so ten of them in a row
    // cause one redraw with the full sum.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Queued on this object, so a refresh still waiting when the alert is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            // finishReceiving or reset may have run since this was queued, and their result must
            // not be overdrawn.
            if (m_downloading)
                updateStatus();
        },
        Qt::QueuedConnection);
}

void DownloadProgressAlert::updateStatus() {
    const float received = float(m_currentContentLength);
    const float expected = float(m_contentLength);
    // 1536 of 4096 bytes reads "1.50K / 4.00K" and sets the bar to 0.375.
    m_downloadLabel->setText(
        QString::asprintf("%0.2fK / %0.2fK", received * (1.0f / 1024), expected * (1.0f / 1024)));
    m_downloadProgressView->setProgress(received / expected);
}

void DownloadProgressAlert::reset() {
    // Cleared first of all; m_refreshPending is left alone, as a waiting refresh clears it itself
    // and then draws nothing.
    m_downloading = false;
    disconnect(m_lengthFollow);
    disconnect(m_dataFollow);
    m_currentContentLength = 0;
    m_contentLength = 0;
    m_downloadLabel->setText(QString());
    m_downloadProgressView->setProgress(0);
    // Goes back to the title given at construction, whatever the alert shows by now.
    m_downloadAlertView->setTitle(m_title);
}
