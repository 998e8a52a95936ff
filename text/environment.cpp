#include "text/environment.h"

#include "text/host/host.h"

namespace kvx {

std::optional<std::string> environment(const char* name) { return host::environment(name); }

std::string environmentOr(const char* name, const std::string& otherwise) {
  std::optional<std::string> value = host::environment(name);
  return value && !value->empty() ? *value : otherwise;
}

}  // namespace kvx
