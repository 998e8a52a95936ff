#include "text/process.h"

#include <string>
#include <vector>

#include "text/console.h"
#include "text/host/host.h"

namespace kvx {

bool interpreterFromEnvironment() { return host::environment("COMSPEC").has_value(); }

Result<int> runCommand(std::string_view commandText, Console& console) {
  if (commandText.size() > kMaxCommandText) return Fault::illegalFunctionCall;
  console.flush();
  std::string text(commandText);
  if (auto comspec = host::environment("COMSPEC")) {
    return host::runProgram(*comspec, {"/C", text});
  }
  return host::runProgram("/bin/sh", {"-c", text});
}

}  // namespace kvx
