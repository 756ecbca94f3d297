/*
 * Answers with the kernel's machine name, asked afresh on each call unless an override is set; the
 * mutex guards only the override, and a failed uname gives a null string.
 */
#include "platform/core/DeviceModel.h"

#include <QMutex>
#include <QMutexLocker>

#include <sys/utsname.h>

namespace platform {

namespace {

QMutex machineMutex;
QString machineOverride;

} // namespace

QString hardwareMachine() {
    {
        QMutexLocker lock(&machineMutex);
        if (!machineOverride.isNull())
            return machineOverride;
    }
    struct utsname names {};
    if (uname(&names) != 0)
        return QString();
    return QString::fromUtf8(names.machine);
}

void setHardwareMachineOverride(const QString &machine) {
    QMutexLocker lock(&machineMutex);
    machineOverride = machine;
}

} // namespace platform
