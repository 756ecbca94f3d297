#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariant>

#include <functional>

class QPropertyAnimation;
class QParallelAnimationGroup;

namespace platform {

// Global switch for the toolkit's animations. Tests turn them off so that
// every push, pop, presentation and alert completes synchronously.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// One running transition: a group of property animations followed by a
// completion. finish() jumps to the end at once (used when a new transition is
// asked for while one still runs, so stacks never end half-way).
class Transition : public QObject {
    Q_OBJECT
public:
    explicit Transition(QObject *parent = nullptr);
    ~Transition() override;

    // Animates target's property from start to end. With animations off (or
    // animated false) the end values are applied and done runs before return.
    void add(QObject *target, const QByteArray &property, const QVariant &start,
             const QVariant &end);
    void start(bool animated, std::function<void()> done, int durationMs = 300,
               QEasingCurve::Type easing = QEasingCurve::OutCubic);
    void finish();
    bool isRunning() const { return m_group != nullptr; }

private:
    struct Step {
        QObject *target;
        QByteArray property;
        QVariant start;
        QVariant end;
    };
    void complete();

    QList<Step> m_steps;
    QParallelAnimationGroup *m_group = nullptr;
    std::function<void()> m_done;
};

} // namespace platform
