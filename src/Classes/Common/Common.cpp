/*
 * Copies the application id and software version from QvSettings into process-wide settings.
 */
#include "Classes/Common/Common.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

void Common::setGlobalProperties() {
    setApplicationId(QvSettings::applicationId());
    setSoftVersionNumber(QvSettings::softwareVersion());
}
