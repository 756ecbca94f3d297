#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace platform {

// The spinning busy indicator. Styles keep the phone toolkit's values:
// 0 large white, 1 small white, 2 small grey. Hidden while stopped unless
// hidesWhenStopped is false.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    enum class Style { WhiteLarge = 0, White = 1, Gray = 2 };

    explicit ActivityIndicatorView(Style style = Style::White, QWidget *parent = nullptr);

    Style activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(Style style);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    // A dark rounded backdrop so a white spinner reads on a light screen.
    void setDrawsBackdrop(bool draws);
    bool drawsBackdrop() const { return m_backdrop; }

    bool isAnimating() const { return m_animating; }
    QSize sizeHint() const override;

public slots:
    void startAnimating();
    void stopAnimating();
    void setAnimating(bool animating);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    Style m_style;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    bool m_backdrop = false;
    int m_step = 0;
    QTimer *m_timer;
};

} // namespace platform
