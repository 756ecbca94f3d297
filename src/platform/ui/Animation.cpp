/*
 * Runs queued property changes either as one parallel animation group or at once, then calls a
 * completion. Callers queue steps with add() and launch them with start(). Natural end and early
 * finish() share one path, which applies end values before the completion runs.
 */
#include "platform/ui/Animation.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>

namespace platform {

namespace {
bool g_animationsEnabled = true;
}

bool animationsEnabled() {
    return g_animationsEnabled;
}
void setAnimationsEnabled(bool enabled) {
    g_animationsEnabled = enabled;
}

Transition::Transition(QObject *parent) : QObject(parent) {}

// Destroying a running transition drops it where it stands: neither the end values nor the
// completion are applied.
Transition::~Transition() {
    if (m_group) {
        m_group->disconnect(this);
        m_group->stop();
        delete m_group;
        m_group = nullptr;
    }
}

void Transition::add(QObject *target, const QByteArray &property, const QVariant &start,
                     const QVariant &end) {
    m_steps.append({target, property, start, end});
}

void Transition::start(bool animated, std::function<void()> done, int durationMs,
                       QEasingCurve::Type easing) {
    // End the previous run before m_done is replaced, or its finish() would call the new
    // completion.
    finish();
    m_done = std::move(done);
    const QList<Step> steps = std::exchange(m_steps, {});
    if (!animated || !animationsEnabled() || steps.isEmpty()) {
        for (const Step &s : steps)
            if (s.target)
                s.target->setProperty(s.property.constData(), s.end);
        complete();
        return;
    }
    m_group = new QParallelAnimationGroup;
    for (const Step &s : steps) {
        auto *a = new QPropertyAnimation(s.target, s.property);
        a->setStartValue(s.start);
        a->setEndValue(s.end);
        a->setDuration(durationMs);
        a->setEasingCurve(easing);
        m_group->addAnimation(a);
    }
    connect(m_group, &QAbstractAnimation::finished, this, [this] { finish(); });
    m_group->start();
}

void Transition::finish() {
    if (!m_group)
        return;
    // Clearing m_group first makes a nested finish() return at once.
    QParallelAnimationGroup *group = std::exchange(m_group, nullptr);
    group->disconnect(this);
    // Apply end values of every animation whose target still lives.
    for (int i = 0; i < group->animationCount(); ++i) {
        auto *a = qobject_cast<QPropertyAnimation *>(group->animationAt(i));
        if (a && a->targetObject())
            a->targetObject()->setProperty(a->propertyName().constData(), a->endValue());
    }
    group->stop();
    // deleteLater, because this may be running inside the group's own finished signal.
    group->deleteLater();
    complete();
}

// m_done is emptied before the call, so the completion can start another transition.
void Transition::complete() {
    if (auto done = std::exchange(m_done, nullptr))
        done();
}

} // namespace platform
