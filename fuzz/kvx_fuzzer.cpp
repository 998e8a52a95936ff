// libFuzzer target: one whole run per input (see one_run.h for the input's
// form and the checks), whose batch file kvx-run then reads back and plans
// (one_batch.h).
#include <cstdint>

#include "fuzz/engine.h"
#include "fuzz/one_batch.h"
#include "fuzz/one_run.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kvx::fuzz::prepareForEngine(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kvx::fuzz::testOneInput(kvx::fuzz::runAndReadBack, data, size);
}
