#include "text/machine.h"

#include "text/host/host.h"
#include "text/host/posix_only.h"

namespace kvx {

std::string machineName() { return host::machineName(); }
long processNumber() { return host::processNumber(); }
bool processRuns(long number) { return host::processRuns(number); }
std::string bootId() { return host::posix::bootId(); }
std::string processStartTime(long number) { return host::posix::processStartTime(number); }

}  // namespace kvx
