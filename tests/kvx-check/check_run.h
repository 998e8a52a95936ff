// How the kvx-check cases start the program: kvx-check of this build in a
// scratch folder with its arguments and input files, or a shell script
// that gets it as $0. A case adds to the invocation what it needs.
#pragma once

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvx::e2e {

inline Invocation kvxCheck(const std::vector<std::string>& arguments, const Files& inputs) {
  Invocation invocation;
  invocation.program = KVX_CHECK_BINARY;
  invocation.arguments = arguments;
  invocation.inputs = inputs;
  return invocation;
}

inline Invocation kvxCheckInShell(const std::string& script, const Files& inputs) {
  Invocation invocation;
  invocation.program = "/bin/sh";
  invocation.arguments = {"-c", script, KVX_CHECK_BINARY};
  invocation.inputs = inputs;
  return invocation;
}

}  // namespace kvx::e2e
