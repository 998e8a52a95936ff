// libFuzzer target: kvx-check on a generated control file and template,
// against a whole run of kvx (see one_check.h).
#include <cstdint>

#include "fuzz/engine.h"
#include "fuzz/one_check.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kvx::fuzz::prepareForEngine(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kvx::fuzz::testOneInput(kvx::fuzz::checkOne, data, size);
}
