// What every libFuzzer target of a whole program shares: the process made
// ready for running inputs (see prepareProcess), with the fuzzing engine's
// folders (its current folder, the first corpus folder, the artifact
// folders) writable to it and read-only to the runs; and the engine's own
// ways of writing a find (the handlers of crashes, timeouts and sanitizer
// reports, its limit on one allocation) made to leave the runs' view first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/one_run.h"

namespace kvx::fuzz {

// From LLVMFuzzerInitialize, with its arguments.
void prepareForEngine(int* argc, char*** argv);

// From LLVMFuzzerTestOneInput: runs `check` on the input and aborts with
// its report when a check broke, so that the engine keeps the input. The
// first call wraps the engine's signal handlers, which are in place by
// then.
int testOneInput(InputCheck check, const uint8_t* data, size_t size);

}  // namespace kvx::fuzz
