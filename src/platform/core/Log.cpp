/*
 * Sends text to Qt's info logging under a category, unquoted, and drops it when that level is off.
 */
#include "platform/core/Log.h"

Q_LOGGING_CATEGORY(qvLog, "quorvane.log")

namespace platform {

void log(const QString &text) {
    log(qvLog(), text);
}

void log(const QLoggingCategory &category, const QString &text) {
    if (category.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).info().noquote() << text;
}

} // namespace platform
