#pragma once

#include <QWidget>

class QSlider;

namespace platform {

// A horizontal slider with a float value between minimumValue and
// maximumValue. valueChanged is emitted for every change the user makes
// (continuous), not for values set by code.
class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget *parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value);
    float minimumValue() const { return m_min; }
    void setMinimumValue(float value);
    float maximumValue() const { return m_max; }
    void setMaximumValue(float value);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // What the user does: moves the thumb to value (clamped), emitting
    // valueChanged when the value changes.
    void moveTo(float value);

    QSlider *control() const { return m_slider; }

signals:
    void valueChanged(float value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncControl();

    QSlider *m_slider;
    float m_value = 0;
    float m_min = 0;
    float m_max = 1;
    bool m_continuous = true;
    bool m_syncing = false;
};

} // namespace platform
