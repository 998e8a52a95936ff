#include "text/machine.h"

#include "text/host/host.h"

namespace kvx {

std::string machineName() { return host::machineName(); }
long processNumber() { return host::processNumber(); }
bool processRuns(long number) { return host::processRuns(number); }
std::string bootId() { return host::bootId(); }
std::string processStartTime(long number) { return host::processStartTime(number); }

}  // namespace kvx
