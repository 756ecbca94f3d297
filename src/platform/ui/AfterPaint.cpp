/*
 * Waits for a widget's next paint event with an event filter, then hands the work to the
 * application's event queue and removes itself.
 */
#include "platform/ui/AfterPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace platform {
namespace {

class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *widget, std::function<void()> work)
        : QObject(widget), m_work(std::move(work)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_work) {
            watched->removeEventFilter(this);
            // Queued: runs once the whole frame has been painted and shown.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(m_work),
                                      Qt::QueuedConnection);
            // A moved-from function has no guaranteed state, so it is emptied explicitly; the test
            // above then keeps the work from being queued twice.
            m_work = nullptr;
            deleteLater();
        }
        // The event is not consumed, so the widget still paints normally.
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

QObject *afterNextPaint(QWidget *widget, std::function<void()> work) {
    return new PaintWatch(widget, std::move(work));
}

} // namespace platform
