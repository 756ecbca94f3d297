#pragma once

#include "platform/core/NetworkModule.h"

namespace platform {

// The module's services (one per process), on Qt's network and positioning
// libraries.
NetworkModule *networkModuleImplementation();

} // namespace platform
