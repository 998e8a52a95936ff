// libFuzzer target: kvx-run's batch-file reader and plan on generated
// batch files (see one_batch.h).
#include <cstdint>

#include "fuzz/engine.h"
#include "fuzz/one_batch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kvx::fuzz::prepareForEngine(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kvx::fuzz::testOneInput(kvx::fuzz::batchOne, data, size);
}
