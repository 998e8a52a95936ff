// A source that changes during the run gives each frame file the bytes it
// holds when that frame is written, whether the change moves the source's
// size or only its change time (the run trusts an unchanged stamp, and
// reads a source whose stamp is too recent to be trusted).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// Stands in for the interpreter with ZIP=ON and flips the source between
// two versions of the same size, written in place (the same file), with
// the old modification time put back: only the change time moves. With
// SETTLE set it waits that long first, so that the stamp the run kept is
// trusted by the next frame; without, each change lands within the racy
// window of the read before it, often in the same tick of the file
// system's clock as the change before.
constexpr const char* kFlippingInterpreter =
    "#!/bin/sh\n"
    "set -- $2\n"
    "mkdir -p ARCH && mv \"$4\" ARCH/ || exit 1\n"
    "[ -n \"$SETTLE\" ] && sleep \"$SETTLE\"\n"
    "touch -r ANIM.000 STAMP\n"
    "case $(head -c 1 ANIM.000) in a) v=b ;; *) v=a ;; esac\n"
    "printf '%s !X\\r\\n' \"$v\" 1<> ANIM.000\n"
    "touch -m -r STAMP ANIM.000\n";

TEST(SourceChange, ASourceChangedInPlaceShowsFromTheNextFrame) {
  struct Case {
    const char* settle;
    int frames;
  };
  for (const Case c : {Case{"", 60}, Case{"0.03", 8}}) {
    SCOPED_TRACE(std::string("settle ") + c.settle);
    const std::string frames = std::to_string(c.frames);
    Invocation inv;
    inv.arguments = {"ANIM"};
    inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=" + frames, "ZIP=ON", "!X 1 1", "!X " + frames + " " + frames})},
                  {"ANIM.000", crlf({"a !X"})}};
    inv.folders = {"BIN"};
    inv.programs = {{"BIN/SHELL", kFlippingInterpreter}};
    inv.environment = {"COMSPEC=BIN/SHELL", std::string("SETTLE=") + c.settle};
    const Outcome o = run(inv);
    ASSERT_EQ(o.exitStatus, 0) << o.console;
    // Frame k is of the version the change after frame k - 1 left: one
    // version whole, never a mix, and never the version before.
    for (int k = 1; k <= c.frames; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "ARCH/ANIM.%03d", k);
      ASSERT_EQ(o.files.count(name), 1u) << name;
      EXPECT_EQ(o.files.at(name), crlf({std::string(k % 2 == 1 ? "a " : "b ") + std::to_string(k)}))
          << name;
    }
  }
}

}  // namespace
}  // namespace kvx::e2e
