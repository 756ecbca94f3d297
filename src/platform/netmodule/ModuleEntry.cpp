// The entry point of the network module (the only symbol it exports).
#include "platform/netmodule/NetworkModuleImpl.h"

extern "C" __attribute__((visibility("default"))) platform::NetworkModule *qv_network_module() {
    return platform::networkModuleImplementation();
}
