/*
 * Maps a float range onto an integer QSlider. User movement flows from the control into m_value
 * and out as valueChanged; values set by code flow the other way through syncControl(), with
 * m_syncing stopping the echo.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/Appearance.h"

#include <QSlider>

namespace platform {

namespace {
constexpr int kSteps = 10000;
}

Slider::Slider(QWidget *parent) : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("qvSlider"));
    m_slider->setObjectName(QStringLiteral("qvSliderControl"));
    Appearance::styleControl(m_slider, QStringLiteral("slider"));
    m_slider->setRange(0, kSteps);
    m_slider->setFocusPolicy(Qt::NoFocus);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // Without this, rounding would alter values set by code: 1 in a range of 0 to 3 becomes
        // step 3333, which reads back as 0.9999.
        if (m_syncing)
            return;
        const float value = m_min + (m_max - m_min) * float(v) / kSteps;
        if (value == m_value)
            return;
        m_value = value;
        // When not continuous, the signal waits during a drag and is sent on release.
        if (m_continuous || !m_slider->isSliderDown())
            emit valueChanged(m_value);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (!m_continuous)
            emit valueChanged(m_value);
    });
    resize(200, 23);
}

void Slider::resizeEvent(QResizeEvent *) {
    m_slider->setGeometry(rect());
}

void Slider::syncControl() {
    m_syncing = true;
    const float span = m_max - m_min;
    // An empty or reversed range would divide by zero or turn around, so the thumb stays at 0.
    m_slider->setValue(span > 0 ? qRound((m_value - m_min) / span * kSteps) : 0);
    m_syncing = false;
}

void Slider::setValue(float value) {
    // The upper bound is kept from falling below the minimum, as it can while the two limits are
    // set one after the other.
    m_value = qBound(m_min, value, qMax(m_min, m_max));
    syncControl();
}

void Slider::setMinimumValue(float value) {
    m_min = value;
    setValue(m_value);
}

void Slider::setMaximumValue(float value) {
    m_max = value;
    setValue(m_value);
}

void Slider::moveTo(float value) {
    const float v = qBound(m_min, value, qMax(m_min, m_max));
    if (v == m_value)
        return;
    m_value = v;
    syncControl();
    emit valueChanged(m_value);
}

} // namespace platform
