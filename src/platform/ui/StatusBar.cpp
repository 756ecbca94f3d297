/*
 * Paints a phone-like status strip and hosts the network spinner as a child widget. The spinner
 * follows the application's signal, while everything else is drawn in paintEvent(). Repaints come
 * from a timer and from setClockText(). The signal bars and the battery level are fixed drawings
 * that read no device state.
 */
#include "platform/ui/StatusBar.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"

#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <QTimer>

namespace platform {

StatusBar::StatusBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qvStatusBar"));
    setFixedHeight(Height);
    m_activity = new ActivityIndicatorView(ActivityIndicatorView::Style::White, this);
    m_activity->setGeometry(46, 3, 14, 14);
    auto *app = Application::sharedApplication();
    // The signal reports changes only, so the present state is read once here.
    m_activity->setAnimating(app->isNetworkActivityIndicatorVisible());
    connect(app, &Application::networkActivityIndicatorVisibleChanged, m_activity,
            &ActivityIndicatorView::setAnimating);
    auto *clock = new QTimer(this);
    // The clock shows hours and minutes, so a repaint every 30 seconds keeps it about half a
    // minute behind at worst.
    clock->setInterval(30000);
    connect(clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock->start();
}

bool StatusBar::isNetworkActivityIndicatorVisible() const {
    return m_activity->isAnimating();
}

void StatusBar::setClockText(const QString &text) {
    m_clockText = text;
    update();
}

void StatusBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(38, 38, 40));
    bg.setColorAt(1, QColor(10, 10, 12));
    p.fillRect(rect(), bg);

    // Signal strength: five bars of rising height.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // Heights run 4, 6, 8, 10, 12, and each bar stands on y 15, so the last one starts at y 3.
        // The fifth is drawn in darker grey.
        const qreal h = 4 + i * 2;
        p.setBrush(i < 4 ? QColor(240, 240, 240) : QColor(110, 110, 110));
        p.drawRoundedRect(QRectF(6 + i * 4.5, 15 - h, 3, h), 0.8, 0.8);
    }
    p.setPen(QColor(235, 235, 235));
    p.setFont(boldSystemFontOfSize(11));
    p.drawText(QRect(30, 0, 20, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("3G"));

    const QString clock =
        m_clockText.isNull() ? QTime::currentTime().toString(QStringLiteral("H:mm")) : m_clockText;
    p.setFont(boldSystemFontOfSize(13));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, clock);

    // Battery.
    const QRectF body(width() - 33, 5.5, 24, 10);
    p.setPen(QPen(QColor(230, 230, 230), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(body.right() + 0.5, 8.5, 2, 4));
    p.setBrush(QColor(120, 210, 90));
    // Insets of 2 on the left and 6 on the right leave a fill 16 wide in the 24 wide body.
    p.drawRoundedRect(body.adjusted(2, 2, -6, -2), 1, 1);
}

} // namespace platform
