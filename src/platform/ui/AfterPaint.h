#pragma once

#include <functional>

class QObject;
class QWidget;

namespace platform {

// Runs work once the next frame that paints widget has been painted: it is
// queued behind that paint, so the frame never waits for it. Returns the
// waiting object, a child of widget; deleting it cancels the wait, and a
// widget that goes away unpainted never runs work. Once queued, work runs
// even if widget is gone by then: it must guard what it uses.
QObject *afterNextPaint(QWidget *widget, std::function<void()> work);

} // namespace platform
