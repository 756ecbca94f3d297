#pragma once

#include <QProgressBar>

namespace platform {

// A thin progress bar; progress runs from 0 to 1 (values outside are clamped;
// NaN counts as 0).
class ProgressView : public QProgressBar {
    Q_OBJECT
public:
    enum class Style { Default = 0, Bar = 1 };

    explicit ProgressView(Style style = Style::Default, QWidget *parent = nullptr);

    float progress() const { return m_progress; }
    void setProgress(float progress);
    Style progressViewStyle() const { return m_style; }

private:
    float m_progress = 0;
    Style m_style;
};

} // namespace platform
