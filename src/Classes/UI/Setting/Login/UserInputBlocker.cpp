/*
 * Swallows user input for the whole application through an event filter, while a count shared by
 * the instances lets isBlocking() tell whether one is alive.
 */
#include "Classes/UI/Setting/Login/UserInputBlocker.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
int g_depth = 0;
}

UserInputBlocker::UserInputBlocker() {
    ++g_depth;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

UserInputBlocker::~UserInputBlocker() {
    // Only the count is undone here: QObject's destructor takes the filter off the application.
    --g_depth;
}

bool UserInputBlocker::isBlocking() {
    return g_depth > 0;
}

bool UserInputBlocker::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        // Returning true ends delivery. Types not listed, such as timers and paints, still pass.
        event->ignore();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
