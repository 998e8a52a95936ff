// What a frame's view of the folder costs: the mirror a job slot builds
// once, in a folder of 10 and of 10,000 entries, and what each frame adds,
// with no file named and with a named file of 4 KiB, 1 MiB and 50 MiB
// given to the frame as its copy. Prints milliseconds.
//
//   kvx_bench_view WORK_FOLDER
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kvx-run/scratch.h"
#include "text/folders.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool fill(const std::string& folder, int entries, std::string& error) {
  kvx::removeTree(folder);
  if (!kvx::succeeded(kvx::makeFolders(folder), error)) return false;
  for (int i = 0; i < entries; ++i) {
    const std::string name = folder + "/e" + std::to_string(i) + ".dat";
    if (!kvx::succeeded(kvx::writeWholeFile(name, "", kvx::NewFile::exclusive), error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvx_bench_view WORK_FOLDER\n");
    return 2;
  }
  const std::string work = argv[1];
  const std::string folder = work + "/anim";
  const std::string root = work + "/scratch";
  std::string error;
  constexpr int kFrames = 200;
  std::printf(
      "| entries | mirror per slot | frame, nothing named | 4 KiB named | 1 MiB named | "
      "50 MiB named |\n|---:|---:|---:|---:|---:|---:|\n");
  for (const int entries : {10, 10000}) {
    if (!fill(folder, entries, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const std::vector<size_t> sizes = {4096, 1 << 20, 50 << 20};
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = folder + "/scene" + std::to_string(i) + ".pov";
      if (!kvx::succeeded(
              kvx::writeWholeFile(name, std::string(sizes[i], 'x'), kvx::NewFile::exclusive),
              error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
    }
    kvx::run::ScratchSpace space(folder, root);
    if (!space.begin(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    auto start = Clock::now();
    if (!space.build("ANIM.VAR", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const double mirror = msSince(start);
    std::vector<double> perFrame;
    for (const int named : {-1, 0, 1, 2}) {
      const std::vector<std::string> names =
          named < 0 ? std::vector<std::string>{}
                    : std::vector<std::string>{"SCENE" + std::to_string(named) + ".POV"};
      const int frames = named == 2 ? kFrames / 10 : kFrames;
      start = Clock::now();
      for (int frame = 0; frame < frames; ++frame) {
        int slot = -1;
        std::vector<kvx::run::Output> outputs;
        if (!space.take("ANIM.VAR", "x=1\r\n", names, slot, error) ||
            !space.outputs(slot, outputs, error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          return 1;
        }
        space.release(slot, kvx::run::Release::reuse);
      }
      perFrame.push_back(msSince(start) / frames);
    }
    space.end();
    std::printf("| %d | %.2f ms | %.3f ms | %.3f ms | %.3f ms | %.2f ms |\n", entries, mirror,
                perFrame[0], perFrame[1], perFrame[2], perFrame[3]);
  }
  kvx::removeTree(work);
  return 0;
}
