// The source file is read at every frame: a source that changes during the
// run gives each frame file the bytes it holds when that frame is written.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// Stands in for the interpreter with ZIP=ON: takes "/C" and "pkzip -m BASE
// FILE", keeps FILE in ARCH/ and adds a line to the source file, so that
// every frame after the first reads a longer source.
constexpr const char* kGrowingInterpreter =
    "#!/bin/sh\n"
    "set -- $2\n"
    "mkdir -p ARCH && mv \"$4\" ARCH/ && printf 'b !x\\r\\n' >> ANIM.000\n";

TEST(SourceChange, EachFrameFileHoldsTheSourceAsItWasRead) {
  Invocation inv;
  inv.arguments = {"ANIM"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=3", "ZIP=ON", "!X 1 0", "!X 3 10"})},
                {"ANIM.000", crlf({"a !X"})}};
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/SHELL", kGrowingInterpreter}};
  inv.environment = {"COMSPEC=BIN/SHELL"};
  const Outcome o = run(inv);
  ASSERT_EQ(o.exitStatus, 0) << o.console;
  EXPECT_EQ(o.files.at("ARCH/ANIM.001"), crlf({"a 0"}));
  EXPECT_EQ(o.files.at("ARCH/ANIM.002"), crlf({"a 5", "b 5"}));
  EXPECT_EQ(o.files.at("ARCH/ANIM.003"), crlf({"a 10", "b 10", "b 10"}));
  EXPECT_EQ(o.files.at("ANIM.000"), crlf({"a !X", "b !x", "b !x", "b !x"}));
}

}  // namespace
}  // namespace kvx::e2e
