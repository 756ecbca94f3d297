#pragma once

#include <QWidget>

namespace platform {

class ActivityIndicatorView;

// The phone's status bar: signal, the network activity spinner, the clock and
// the battery. It follows Application's network activity flag.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 20;

    explicit StatusBar(QWidget *parent = nullptr);

    bool isNetworkActivityIndicatorVisible() const;
    // A fixed clock text for reproducible screenshots; null restores the clock.
    void setClockText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ActivityIndicatorView *m_activity;
    QString m_clockText;
};

} // namespace platform
