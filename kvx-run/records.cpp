#include "kvx-run/records.h"

#include <cstdio>
#include <cstdlib>

#include "kvx-run/claims.h"
#include "kvx-run/digest.h"
#include "kvx-run/scratch.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

std::string recordText(const Record& r) {
  char head[160];
  std::snprintf(head, sizeof head, "frame %d\nframe-file %016llx %llu\ncommand %016llx\n", r.frame,
                static_cast<unsigned long long>(r.digest.frameBytes),
                static_cast<unsigned long long>(r.digest.frameLength),
                static_cast<unsigned long long>(r.digest.command));
  std::string text = head;
  for (const Dependency& d : r.dependencies) {
    text += "depends " + hexText(d.digest) + " " + d.name + "\n";
  }
  for (const Record::Output& o : r.outputs) {
    text += "output " + std::to_string(o.size) + " " + std::to_string(o.modified) + " " + o.name +
            "\n";
  }
  return text;
}

// The words of the line after its first `fields` words, and the rest.
bool splitFields(std::string_view line, size_t fields, std::vector<std::string>& words,
                 std::string& rest) {
  words.clear();
  size_t at = 0;
  for (size_t i = 0; i < fields; ++i) {
    const size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) return false;
    words.emplace_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  rest = std::string(line.substr(at));
  return !rest.empty();
}

// The size and modification time of a regular file.
bool sizeAndTime(Env& env, const std::string& path, uint64_t& size, int64_t& modified) {
  const std::optional<FileLook> stamp = env.look(path);
  if (!stamp || !stamp->regular) return false;
  size = stamp->size;
  modified = stamp->modified;
  return true;
}

}  // namespace

FrameDigest digestFrame(std::string_view frameBytes, std::string_view command) {
  return {digestOf(frameBytes), frameBytes.size(), digestOf(command)};
}

std::string recordPath(const std::string& animationFolder, const std::string& batchName,
                       int frame) {
  return animationFolder + "/" + kStateFolder + "/done/" + batchName + "/" +
         std::to_string(frame);
}

bool readRecord(Env& env, const std::string& path, Record& record) {
  // Anything but a regular file (a FIFO put in its place) is no record.
  const WholeFile file = env.readFile(path);
  if (!file.ok()) return false;
  record = Record{};
  unsigned long long bytes = 0, length = 0, command = 0;
  int used = 0;
  if (std::sscanf(file.bytes.c_str(), "frame %d\nframe-file %16llx %llu\ncommand %16llx\n%n",
                  &record.frame, &bytes, &length, &command, &used) != 4 ||
      used == 0 || record.frame <= 0) {
    return false;
  }
  record.digest = {bytes, length, command};
  std::string_view rest = std::string_view(file.bytes).substr(static_cast<size_t>(used));
  std::vector<std::string> words;
  std::string name;
  while (!rest.empty()) {
    const size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    if (line.rfind("depends ", 0) == 0 && splitFields(line, 2, words, name)) {
      record.dependencies.push_back({name, std::strtoull(words[1].c_str(), nullptr, 16), false});
    } else if (line.rfind("output ", 0) == 0 && splitFields(line, 3, words, name)) {
      record.outputs.push_back({name, std::strtoull(words[1].c_str(), nullptr, 10),
                                std::strtoll(words[2].c_str(), nullptr, 10)});
    } else {
      return false;
    }
  }
  // The writer lists a file the frame changed as an output only, and
  // stamps an output listed twice alike: a record saying otherwise was
  // made by no run.
  for (size_t i = 0; i < record.outputs.size(); ++i) {
    const Record::Output& o = record.outputs[i];
    for (const Dependency& d : record.dependencies) {
      if (upperCase(d.name) == upperCase(o.name)) return false;
    }
    for (size_t j = 0; j < i; ++j) {
      const Record::Output& earlier = record.outputs[j];
      if (earlier.name == o.name && (earlier.size != o.size || earlier.modified != o.modified)) {
        return false;
      }
    }
  }
  return recordText(record) == file.bytes;
}

std::vector<std::string> recordedOutputs(Env& env, const std::string& path) {
  Record record;
  std::vector<std::string> names;
  if (!readRecord(env, path, record)) return names;
  for (const Record::Output& o : record.outputs) names.push_back(o.name);
  return names;
}

bool alreadyRendered(Env& env, const std::string& path, const FrameDigest& digest,
                     const std::vector<Dependency>& dependencies,
                     const std::string& animationFolder) {
  Record record;
  if (!readRecord(env, path, record)) return false;
  const FrameDigest& d = record.digest;
  if (d.frameBytes != digest.frameBytes || d.frameLength != digest.frameLength ||
      d.command != digest.command || record.dependencies.size() != dependencies.size()) {
    return false;
  }
  for (size_t i = 0; i < dependencies.size(); ++i) {
    if (record.dependencies[i].name != dependencies[i].name ||
        record.dependencies[i].digest != dependencies[i].digest) {
      return false;
    }
  }
  for (const Record::Output& o : record.outputs) {
    uint64_t size = 0;
    int64_t modified = 0;
    if (!sizeAndTime(env, animationFolder + "/" + o.name, size, modified) || size != o.size ||
        modified != o.modified) {
      return false;
    }
  }
  return true;
}

void forgetRendered(Env& env, const std::string& path) { env.remove(path); }

bool recordRendered(Env& env, const std::string& path, int frame, const FrameDigest& digest,
                    const std::vector<Dependency>& dependencies,
                    const std::vector<std::string>& outputs, const std::string& animationFolder,
                    std::string& error) {
  Record record;
  record.frame = frame;
  record.digest = digest;
  for (const Dependency& d : dependencies) {
    bool output = false;
    for (const std::string& name : outputs) output = output || upperCase(name) == upperCase(d.name);
    if (!output) record.dependencies.push_back(d);
  }
  for (const std::string& name : outputs) {
    Record::Output o{name, 0, 0};
    if (!sizeAndTime(env, animationFolder + "/" + name, o.size, o.modified)) {
      error = "cannot record frame " + std::to_string(frame) + ": its output " + name +
              " is gone";
      return false;
    }
    record.outputs.push_back(std::move(o));
  }
  const size_t slash = path.rfind('/');
  if (!env.makeFolders(path.substr(0, slash), error)) return false;
  return env.writeFile(path, recordText(record), NewFile::replacing, error);
}

bool claimOutput(Env& env, const std::string& animationFolder, const std::string& batchName,
                 const std::string& name, int frame, int& otherFrame, std::string& error) {
  const std::string folder = animationFolder + "/" + kStateFolder + "/outputs/" + batchName;
  if (!env.makeFolders(folder, error)) return false;
  const std::string path = folder + "/" + hexText(digestOf(upperCase(name)));
  const std::string text = "frame " + std::to_string(frame) + "\n";
  std::string failed;
  if (env.writeFile(path, text, NewFile::exclusive, failed)) return true;
  const WholeFile there = env.readFile(path);
  int other = 0;
  if (there.ok() && std::sscanf(there.bytes.c_str(), "frame %d", &other) == 1 && other != frame) {
    // Another frame wrote it: a clash while that frame's record still lists
    // the name, or while the frame is being rendered.
    bool listed = false;
    for (const std::string& out :
         recordedOutputs(env, recordPath(animationFolder, batchName, other))) {
      listed = listed || upperCase(out) == upperCase(name);
    }
    if (listed || frameClaimed(env, {animationFolder, batchName}, other)) {
      otherFrame = other;
      return false;
    }
  }
  return there.ok() && other == frame ? true
                                      : env.writeFile(path, text, NewFile::replacing, error);
}

}  // namespace kvx::run
