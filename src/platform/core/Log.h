#pragma once

#include <QLoggingCategory>
#include <QString>

// The platform log: one line on standard error through qInfo. Lines go out
// under the category "quorvane.log" unless the caller names its own, so a
// benchmark can silence them with QLoggingCategory::setFilterRules, e.g.
// "quorvane.*.info=false".
Q_DECLARE_LOGGING_CATEGORY(qvLog)

namespace platform {

void log(const QString &text);
void log(const QLoggingCategory &category, const QString &text);

} // namespace platform
