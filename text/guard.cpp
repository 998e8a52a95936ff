/*
 * Passes the process guard's calls straight to the host layer.
 */
#include "text/guard.h"

#include "text/host/host.h"

namespace kvx {

void prepareProcess() { host::prepareProcess(); }

int interruptSignal() { return host::interruptSignal(); }

}  // namespace kvx
