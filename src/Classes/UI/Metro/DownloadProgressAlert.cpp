#include "Classes/UI/Metro/DownloadProgressAlert.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"

DownloadProgressAlert::DownloadProgressAlert(const QString &title,
                                             platform::AlertViewDelegate *delegate, int tag,
                                             int spinnerX, QObject *parent)
    : QObject(parent), m_title(title),
      m_alertView(std::make_unique<platform::AlertView>(title, QStringLiteral(" "), delegate,
                                                        QStringLiteral("取消"))) {
    m_alertView->setTag(tag);

    m_spinner = new platform::ActivityIndicatorView(
        platform::ActivityIndicatorView::Style::WhiteLarge, m_alertView.get());
    m_spinner->setGeometry(spinnerX, 15, 25, 25);
    m_spinner->startAnimating();

    m_progressView =
        new platform::ProgressView(platform::ProgressView::Style::Default, m_alertView.get());
    m_progressView->setGeometry(20, 45, 240, 9);
    m_progressView->setProgress(0);

    m_label = new platform::Label(m_alertView.get());
    m_label->setGeometry(20, 55, 240, 21);
    m_label->setBackgroundColor(Qt::transparent);
    m_label->setTextColor(Qt::white);
    m_label->setTextAlignment(Qt::AlignHCenter);
}

DownloadProgressAlert::~DownloadProgressAlert() {
    // No click may reach the screen that is going away.
    m_alertView->setDelegate(nullptr);
    m_alertView->dismissWithClickedButtonIndex(0, false);
}

void DownloadProgressAlert::begin() {
    m_received = 0;
    m_expected = 0;
    m_downloading = true;
}

void DownloadProgressAlert::addReceived(qint64 bytes) {
    m_received += bytes;
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            if (m_downloading)
                updateStatus();
        },
        Qt::QueuedConnection);
}

void DownloadProgressAlert::updateStatus() {
    const float received = float(m_received);
    const float expected = float(m_expected);
    m_label->setText(
        QString::asprintf("%0.2fK / %0.2fK", received * (1.0f / 1024), expected * (1.0f / 1024)));
    m_progressView->setProgress(received / expected);
}

void DownloadProgressAlert::reset() {
    m_downloading = false;
    m_received = 0;
    m_expected = 0;
    m_label->setText(QString());
    m_progressView->setProgress(0);
    m_alertView->setTitle(m_title);
}
