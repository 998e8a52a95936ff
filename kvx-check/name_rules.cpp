#include "kvx-check/name_rules.h"

#include "text/fault.h"
#include "text/files.h"
#include "text/strings.h"

namespace kvx::check {

RunName runName(std::string_view name) {
  RunName r;
  const Result<ResolvedName> resolved = resolveName(name, Purpose::writing);
  const size_t own = ownNameStart(name);
  const Result<std::string> part = shortenPart(name.substr(own));
  if ((!resolved.ok() && resolved.fault() == Fault::badFileName) || !part.ok()) {
    r.refused = true;
    r.deviceName = isDeviceName(name.substr(own));
    return r;
  }
  r.form = upperCase(name.substr(0, own)) + part.value();
  return r;
}

}  // namespace kvx::check
