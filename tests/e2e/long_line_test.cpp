// A template line of any length is substituted within a bounded memory:
// a line longer than the run holds in memory goes through scratch files
// beside the frame file, with exactly the bytes it would have in memory.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/sanitizers.h"

namespace kvx::e2e {
namespace {

// Two GiB of one line: a marker, a hole (NUL bytes, which reading
// drops), a marker and the line end. Held whole, the line needs more
// address space than the run is given.
TEST(LongLine, AMultiGibibyteOneLineTemplateFitsInABoundedMemory) {
#if defined(KVX_TEST_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
  if (programIsWindows()) GTEST_SKIP() << "the address-space limit is a POSIX host's";
  constexpr uint64_t kSize = (uint64_t{2} << 30) + 4096;
  if (!holdsSparseFiles(kSize)) {
    GTEST_SKIP() << "the scratch folder's file system cannot hold a sparse file of 2 GiB";
  }
  Invocation inv;
  inv.arguments = {"ANIM"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "!X 1 7", "!X 2 8"})}};
  inv.sparseFiles = {{"ANIM.000", {"a !X b", kSize, "c !x d\r\n"}}};
  inv.addressSpaceLimit = size_t{256} << 20;
  const Outcome o = run(inv);
  ASSERT_EQ(o.exitStatus, 0) << o.console;
  EXPECT_TRUE(o.console.ends_with("FRAME 001FRAME 002\r\nKVX run complete.\r\n")) << o.console;
  EXPECT_EQ(o.files.at("ANIM.001"), "a 7 bc 7 d\r\n");
  EXPECT_EQ(o.files.at("ANIM.002"), "a 8 bc 8 d\r\n");
  EXPECT_EQ(o.files.size(), 5u);  // the inputs, two frame files, the batch file: no scratch file
}

}  // namespace
}  // namespace kvx::e2e
