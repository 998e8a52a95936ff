// libFuzzer target: kvx-run's records of rendered frames (kvx-run/records.h)
// and its claims (kvx-run/claims.h), on the in-memory disk of
// tests/support/fake_env.h. The first byte picks the case:
//
// - a record made of the input's choices (frame, digests, dependencies,
//   outputs with their sizes and times) is written and read back whole:
//   the same fields, the outputs' names, and the frame counted as rendered;
// - the input's bytes as a record file: reading it never crashes, and a
//   record it accepts is one the writer could have written: names that are
//   lines of their own, no dependency that is also an output, and the
//   writer, given what it read, writes the same bytes;
// - a claim taken by one process is read back by another as its holder's;
// - the input's bytes as a claim file, and as an entry of the output
//   index: neither crashes, a holder shown is made of the claim's lines, a
//   claim not renewed for its lease is taken over, and a name another frame
//   holds is held by a frame there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/input_bytes.h"
#include "kvx-run/claims.h"
#include "kvx-run/digest.h"
#include "kvx-run/records.h"
#include "kvx-run/scratch.h"
#include "tests/support/fake_env.h"
#include "text/strings.h"

namespace {

using kvx::fuzz::InputBytes;
using namespace kvx;
using namespace kvx::run;

const std::string kFolder = "/anim";
const std::string kBatch = "RUN.BAT";

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "kvx fuzz: records: %s\n", what.c_str());
  std::abort();
}

uint64_t number(InputBytes& in, int bytes) {
  uint64_t n = 0;
  for (int i = 0; i < bytes; ++i) n = n << 8 | in.next();
  return n;
}

// A name in the animation folder: any bytes a file name may hold but the
// line end and the slash.
std::string name(InputBytes& in) {
  static constexpr char kBytes[] = "Aa.0 _-\\:~\tZ";
  std::string text;
  const int length = 1 + in.next() % 6;
  for (int i = 0; i < length; ++i) text += kBytes[in.next() % (sizeof kBytes - 1)];
  return text;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return kvx::upperCase(a) == kvx::upperCase(b);
}

// Puts a file of `size` bytes modified at `modified` in the animation folder.
void putOutput(kvx::fake::FakeDisk& disk, kvx::fake::FakeEnv& env, const std::string& output,
               uint64_t size, int64_t modified) {
  std::string error;
  if (!env.writeFile(kFolder + "/" + output, std::string(size, 'x'), NewFile::replacing, error)) {
    broken("cannot put the output " + output + ": " + error);
  }
  disk.setModified(kFolder + "/" + output, modified);
}

void recordRoundTrip(InputBytes& in) {
  kvx::fake::FakeDisk disk;
  kvx::fake::FakeEnv env(disk, "a", 10);
  disk.addFolder(kFolder);
  const int frame = 1 + static_cast<int>(number(in, 4) % 0x7fffffff);
  FrameDigest digest{number(in, 8), number(in, 8), number(in, 8)};
  std::vector<Dependency> dependencies;
  for (int n = in.next() % 4; n > 0; --n) {
    Dependency d;
    d.name = name(in);
    d.digest = number(in, 8);
    dependencies.push_back(d);
  }
  std::vector<std::string> outputs;
  for (int n = in.next() % 4; n > 0; --n) {
    outputs.push_back(name(in));
    putOutput(disk, env, outputs.back(), in.next() % 4, static_cast<int64_t>(number(in, 8)));
  }
  const std::string path = recordPath(kFolder, kBatch, frame);
  std::string error;
  if (!recordRendered(env, path, frame, digest, dependencies, outputs, kFolder, error)) {
    broken("cannot write the record: " + error);
  }
  Record back;
  if (!readRecord(env, path, back)) broken("a record written does not read back:\n" + disk.bytesOf(path));
  if (back.frame != frame || back.digest.frameBytes != digest.frameBytes ||
      back.digest.frameLength != digest.frameLength || back.digest.command != digest.command) {
    broken("the record's frame or digests read back changed:\n" + disk.bytesOf(path));
  }
  // A dependency that is also an output is no dependency of the record.
  std::vector<Dependency> kept;
  for (const Dependency& d : dependencies) {
    bool output = false;
    for (const std::string& o : outputs) output = output || sameIgnoringCase(o, d.name);
    if (!output) kept.push_back(d);
  }
  if (back.dependencies.size() != kept.size()) broken("the record's dependencies read back changed");
  for (size_t i = 0; i < kept.size(); ++i) {
    if (back.dependencies[i].name != kept[i].name || back.dependencies[i].digest != kept[i].digest) {
      broken("dependency " + kept[i].name + " read back changed");
    }
  }
  if (recordedOutputs(env, path) != outputs) broken("the record's outputs read back changed");
  if (!alreadyRendered(env, path, digest, kept, kFolder)) {
    broken("a frame just recorded does not count as rendered:\n" + disk.bytesOf(path));
  }
}

void recordBytes(InputBytes& in) {
  kvx::fake::FakeDisk disk;
  kvx::fake::FakeEnv env(disk, "a", 10);
  disk.addFolder(kFolder);
  const std::string path = recordPath(kFolder, kBatch, 5);
  const std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  std::string error;
  if (!env.makeFolders(path.substr(0, path.rfind('/')), error) ||
      !env.writeFile(path, bytes, NewFile::replacing, error)) {
    broken("cannot put the record: " + error);
  }
  Record record;
  if (!readRecord(env, path, record)) return;
  if (record.frame <= 0) broken("a record of frame " + std::to_string(record.frame) + " accepted");
  std::vector<std::string> outputs;
  bool writable = true;
  for (const Record::Output& o : record.outputs) {
    if (o.name.empty() || o.name.find('\n') != std::string::npos) broken("an output name accepted that is no line");
    outputs.push_back(o.name);
    // Only small files are made to write the record again.
    writable = writable && o.size <= 4096 && o.name.find('/') == std::string::npos &&
               o.name != "." && o.name != "..";
  }
  for (const Dependency& d : record.dependencies) {
    if (d.name.empty() || d.name.find('\n') != std::string::npos) broken("a dependency name accepted that is no line");
    for (const std::string& o : outputs) {
      if (sameIgnoringCase(o, d.name)) broken("a record accepted that lists " + o + " as a dependency and an output");
    }
  }
  if (recordedOutputs(env, path) != outputs) broken("the outputs of an accepted record differ");
  if (!writable) return;
  // The writer, given what was read, writes the same bytes (one output
  // listed twice with two stamps could not have been written).
  for (const Record::Output& o : record.outputs) {
    putOutput(disk, env, o.name, o.size, o.modified);
  }
  for (const Record::Output& o : record.outputs) {
    const auto look = env.look(kFolder + "/" + o.name);
    if (!look || look->size != o.size || look->modified != o.modified) {
      broken("a record accepted that lists " + o.name + " twice with two stamps");
    }
  }
  const std::string again = recordPath(kFolder, kBatch, record.frame);
  if (!recordRendered(env, again, record.frame, record.digest, record.dependencies, outputs,
                      kFolder, error)) {
    broken("cannot write the record again: " + error);
  }
  if (disk.bytesOf(again) != bytes) {
    broken("a record accepted that the writer writes otherwise:\n" + bytes + "----\n" +
           disk.bytesOf(again));
  }
}

void claimRoundTrip(InputBytes& in) {
  kvx::fake::FakeDisk disk;
  disk.addFolder(kFolder);
  kvx::fake::FakeEnv a(disk, name(in), 1 + static_cast<long>(number(in, 4) % 0x7fffffff));
  kvx::fake::FakeEnv b(disk, "b", 20);
  a.identity.boot = in.next() % 2 ? name(in) : "";
  a.identity.started = name(in);
  a.processes.clear();
  a.processes[a.identity.process] = a.identity.started;
  const ClaimPlace place{kFolder, kBatch};
  const int frame = 1 + in.next();
  const LeaseTimes times = leaseTimesFor(120);
  FrameClaim claim;
  Holder holder;
  std::string error;
  if (claim.take(a, place, frame, times, holder, error) != Claimed::taken) {
    broken("a claim on a free frame not taken: " + error);
  }
  const std::optional<Holder> seen = frameHolder(b, place, frame, times);
  if (!seen) broken("a claim just taken is not live to another process");
  if (seen->host != a.identity.host || seen->boot != a.identity.boot ||
      seen->process != a.identity.process || seen->started != a.identity.started) {
    broken("the holder read back is not the claim's taker");
  }
  claim.release();
  if (frameClaimed(b, place, frame)) broken("a claim released is still there");
}

void claimBytes(InputBytes& in) {
  kvx::fake::FakeDisk disk;
  disk.addFolder(kFolder);
  kvx::fake::FakeEnv env(disk, "a", 10);
  const int frame = 1 + in.next() % 4;
  const bool index = in.next() % 2;
  const std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  const ClaimPlace place{kFolder, kBatch};
  std::string error;
  if (index) {
    // The bytes as the output index's entry for a name frame 2 moves back.
    int other = 0;
    const std::string folder = kFolder + "/" + kStateFolder + "/outputs/" + kBatch;
    const std::string output = "OUT.TGA";
    std::string ignored;
    // Frame `frame` is being rendered elsewhere.
    kvx::fake::FakeEnv b(disk, "b", 20);
    FrameClaim held;
    Holder holder;
    if (held.take(b, place, frame, leaseTimesFor(120), holder, error) != Claimed::taken) {
      broken("a claim on a free frame not taken: " + error);
    }
    if (!env.makeFolders(folder, error) ||
        !env.writeFile(folder + "/" + kvx::run::hexText(kvx::run::digestOf(kvx::upperCase(output))),
                       bytes, NewFile::replacing, error)) {
      broken("cannot put the index entry: " + error);
    }
    if (!claimOutput(env, kFolder, kBatch, output, 2, other, ignored) && other != 0 &&
        other != frame) {
      broken("the output index blames frame " + std::to_string(other) + ", which holds nothing");
    }
    return;
  }
  const std::string folder = kFolder + "/" + kStateFolder + "/claims/" + kBatch;
  if (!env.makeFolders(folder, error) ||
      !env.writeFile(folder + "/" + std::to_string(frame), bytes, NewFile::replacing, error)) {
    broken("cannot put the claim: " + error);
  }
  if (!frameClaimed(env, place, frame)) broken("a claim file there is not seen");
  const std::optional<Holder> seen = frameHolder(env, place, frame, leaseTimesFor(120));
  if (seen) {
    // A claim that does not read as one is still a claim, live by its
    // age; what it shows of its holder are lines of it.
    if (seen->process < 0 || seen->host.find('\n') != std::string::npos ||
        seen->started.find('\n') != std::string::npos) {
      broken("a holder shown that no line of the claim names");
    }
    (void)holderText(*seen);
  }
  // Taking the frame over never crashes either; a claim this host can tell
  // is gone (or unreadable, and not renewed for the lease) goes.
  FrameClaim claim;
  Holder holder;
  disk.advanceSeconds(121);
  const Claimed taken = claim.take(env, place, frame, leaseTimesFor(120), holder, error);
  if (taken == Claimed::elsewhere) broken("a claim not renewed for its lease is live");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in{data, size};
  switch (in.next() % 5) {
    case 0:
      recordRoundTrip(in);
      break;
    case 1:
      recordBytes(in);
      break;
    case 2:
      claimRoundTrip(in);
      break;
    default:
      claimBytes(in);
      break;
  }
  return 0;
}
