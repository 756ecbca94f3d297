#pragma once

#include "ZuviZerurar/Base/Common/BSCommon.h"

// The application's view of the process-wide settings.
class Common : public BSCommon {
public:
    // Fills the fixed settings at launch: application id, then software version.
    static void setGlobalProperties();
};
