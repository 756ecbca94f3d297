#pragma once

#include <QString>

namespace platform {

// The hardware model identifier: the machine name the kernel reports
// (uname), e.g. "x86_64" or "aarch64". Tests may pretend to be another device.
QString hardwareMachine();
void setHardwareMachineOverride(const QString &machine); // test seam; null restores

} // namespace platform
