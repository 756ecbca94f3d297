/*
 * Shows a fraction on an integer progress bar of 1000 steps, keeping the exact float beside it.
 */
#include "platform/ui/ProgressView.h"

#include "platform/ui/Appearance.h"

#include <cmath>

namespace platform {

ProgressView::ProgressView(Style style, QWidget *parent) : QProgressBar(parent), m_style(style) {
    setObjectName(QStringLiteral("qvProgressView"));
    setRange(0, 1000);
    setValue(0);
    setTextVisible(false);
    Appearance::styleControl(this, QStringLiteral("progress-view"));
    resize(150, 9);
}

void ProgressView::setProgress(float progress) {
    if (std::isnan(progress))
        progress = 0;
    m_progress = qBound(0.0f, progress, 1.0f);
    // Only the bar is rounded: 0.3337 gives position 334, while progress() still returns 0.3337.
    setValue(qRound(m_progress * 1000));
}

} // namespace platform
