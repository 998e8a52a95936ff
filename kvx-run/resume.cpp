/*
 * Decides whether a frame's earlier result still stands and which process may render it, using
 * small text files under the state folder. Digests of the frame file, the command and the
 * dependencies go into a Record, which is written out as text and later parsed and compared with
 * fresh digests. Dependencies::begin() fills the listing that of() looks words up in, so it has to
 * run first. Claims and the output index rest on exclusive creation: the process that creates the
 * file wins, and the loser reads it to learn who did. The output index also consults records and
 * claims, so these functions must agree on paths and formats.
 */
#include "kvx-run/resume.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kvx-run/scratch.h"
#include "text/folders.h"
#include "text/machine.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

// 64-bit FNV-1a.
uint64_t fnv1a(std::string_view bytes) {
  // The result ends up in record files and in the names of the output index, so a change to this
  // function makes existing records mismatch and index entries go unfound. Empty input gives this
  // starting value.
  uint64_t hash = 0xcbf29ce484222325ull;
  // Reading the bytes as unsigned char keeps values from 0x80 up from being sign-extended into the
  // upper bits of the hash.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Zero-padded to 16 digits, so a digest has one spelling; readRecord() relies on that when it
// compares a record with its reprinted text.
std::string hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The one definition of the record format. readRecord() parses this layout and then requires the
// file to equal what this function prints, so the two must change together, and records in an
// older layout stop counting.
std::string recordText(const Record& r) {
  // The three header lines need at most 92 characters, so they are not cut short.
  char head[160];
  std::snprintf(head, sizeof head, "frame %d\nframe-file %016llx %llu\ncommand %016llx\n", r.frame,
                static_cast<unsigned long long>(r.digest.frameBytes),
                static_cast<unsigned long long>(r.digest.frameLength),
                static_cast<unsigned long long>(r.digest.command));
  std::string text = head;
  for (const Dependency& d : r.dependencies) text += "depends " + hex(d.digest) + " " + d.name + "\n";
  for (const Record::Output& o : r.outputs) {
    text += "output " + std::to_string(o.size) + " " + std::to_string(o.modified) + " " + o.name +
            "\n";
  }
  return text;
}

// The words of the line after its first `fields` words, and the rest.
bool splitFields(std::string_view line, size_t fields, std::vector<std::string>& words,
                 std::string& rest) {
  // The rest is taken whole, so a name may contain blanks: "output 120 99 my file.png" with 3
  // fields gives the words "output", "120", "99" and the rest "my file.png". A line with too few
  // blanks or an empty rest is refused.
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

// Shared by claimFrame(), which makes the claims, and claimOutput(), which looks for another
// frame's claim; both must arrive at the same path.
std::string claimsFolder(const std::string& animationFolder, const std::string& batchName) {
  return animationFolder + "/" + kStateFolder + "/claims/" + batchName;
}

std::string utcText(long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

long nowSeconds() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
}

}  // namespace

// The values are in the order of FrameDigest's fields: digest of the bytes, their length, digest
// of the command.
FrameDigest digestFrame(std::string_view frameBytes, std::string_view command) {
  return {fnv1a(frameBytes), frameBytes.size(), fnv1a(command)};
}

bool Dependencies::begin(const std::string& animationFolder, const std::vector<std::string>& given,
                         std::string& error) {
  folder_ = animationFolder;
  std::vector<FolderEntry> entries;
  std::string ignored;
  // A folder that cannot be listed is no error: entries_ stays empty, and then only the --depends
  // files count as dependencies.
  if (listFolder(animationFolder, entries, ignored)) {
    for (const FolderEntry& e : entries) {
      // Without this, a command word that matches the state folder's name would be looked up as a
      // dependency.
      if (e.name == kStateFolder) continue;
      // The exact name wins over another spelling of it.
      const std::string upper = upperCase(e.name);
      auto [at, added] = entries_.emplace(upper, e.name);
      // With "Scene.inc" and "SCENE.INC" in the folder, the key SCENE.INC ends at "SCENE.INC" in
      // whichever order they are listed. With "Scene.inc" and "scene.inc", the first one listed
      // stays.
      if (!added && e.name == upper) at->second = e.name;
    }
  }
  for (const std::string& name : given) {
    const WholeFile file = readWholeFile(name.front() == '/' ? name : folder_ + "/" + name);
    if (!file.ok()) {
      error = "--depends " + name + ": cannot read it" +
              (file.notRegular ? ": not a regular file" : "");
      return false;
    }
    // Size and time stay 0 for these files; recordRendered() therefore must not compare them and
    // checks the named flag first.
    given_.push_back({name, fnv1a(file.bytes), false});
  }
  return true;
}

// Keeps the first successful digest for the object's lifetime, so a file changed later in the run
// still reports the bytes, size and time first seen. Failures are not cached and are tried again
// at the next lookup.
bool Dependencies::digestOf(const std::string& name, Dependency& dependency) {
  const auto known = digests_.find(name);
  if (known != digests_.end()) {
    dependency = known->second;
    return true;
  }
  dependency = {name, 0, true, 0, 0};
  const std::string path = folder_ + "/" + name;
  // The size and time are taken before the bytes are read. If the file is written in between, the
  // stored stamp is the older one, and recordRendered() sees the file as changed.
  if (!sizeAndTime(path, dependency.size, dependency.modified)) return false;
  const WholeFile file = readWholeFile(path);
  if (!file.ok()) return false;
  dependency.digest = fnv1a(file.bytes);
  digests_[name] = dependency;
  return true;
}

std::vector<Dependency> Dependencies::of(std::string_view command,
                                         const std::vector<std::string>& leaveOut) {
  // Starting from the --depends files means that one also named by the command is found as a
  // duplicate below and keeps its named flag false.
  std::vector<Dependency> found = given_;
  std::string_view rest = trimBlanks(command);
  bool programWord = true;
  while (!rest.empty()) {
    // Words end at a blank even inside quotes, so the quotes are stripped below only from a word
    // that has both of them.
    const size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : trimLeft(rest.substr(blank));
    if (programWord) {
      programWord = false;
      continue;
    }
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
      word = word.substr(1, word.size() - 2);
    }
    // Both readings are tried: "+Iorbit.pov" is looked up as it stands and as "orbit.pov". A file
    // whose real name starts with such a prefix is therefore found too.
    std::vector<std::string_view> candidates = {word};
    if (word.size() > 2 && (word[0] == '+' || word[0] == '-') && isAsciiLetter(word[1])) {
      candidates.push_back(word.substr(2));
    }
    for (std::string_view candidate : candidates) {
      const auto entry = entries_.find(upperCase(candidate));
      if (entry == entries_.end()) continue;
      const std::string& name = entry->second;
      bool left = false;
      // The entry's key is already in upper case, so only the name to leave out needs converting.
      for (const std::string& out : leaveOut) left = left || upperCase(out) == entry->first;
      for (const Dependency& d : found) left = left || d.name == name;
      Dependency dependency;
      // An entry whose bytes cannot be read, such as a subfolder, is silently no dependency.
      if (!left && digestOf(name, dependency)) found.push_back(dependency);
    }
  }
  // alreadyRendered() compares the dependencies position by position, so their order must not
  // depend on the order of words in the command.
  std::sort(found.begin(), found.end());
  return found;
}

std::string recordPath(const std::string& animationFolder, const std::string& batchName,
                       int frame) {
  return animationFolder + "/" + kStateFolder + "/done/" + batchName + "/" +
         std::to_string(frame);
}

bool readRecord(const std::string& path, Record& record) {
  // Anything but a regular file (a FIFO put in its place) is no record.
  const WholeFile file = readWholeFile(path);
  if (!file.ok()) return false;
  record = Record{};
  unsigned long long bytes = 0, length = 0, command = 0;
  int used = 0;
  // The %n does not count towards the 4 conversions; it stores in `used` the offset at which the
  // depends and output lines begin.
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
    // A last line without its line feed means a cut-off record, which is refused.
    if (lf == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    if (line.rfind("depends ", 0) == 0 && splitFields(line, 2, words, name)) {
      // The named flag, size and time of a dependency are not part of the record, so they are not
      // restored here.
      record.dependencies.push_back({name, std::strtoull(words[1].c_str(), nullptr, 16), false});
    } else if (line.rfind("output ", 0) == 0 && splitFields(line, 3, words, name)) {
      record.outputs.push_back({name, std::strtoull(words[1].c_str(), nullptr, 10),
                                std::strtoll(words[2].c_str(), nullptr, 10)});
    } else {
      return false;
    }
  }
  // Printing the parsed record again catches what the lenient parsing lets through: a size written
  // as 007 parses as 7 and prints as "7", so the texts differ. Depends lines after output lines
  // and numbers with trailing characters fail in the same way.
  return recordText(record) == file.bytes;
}

std::vector<std::string> recordedOutputs(const std::string& path) {
  Record record;
  std::vector<std::string> names;
  if (!readRecord(path, record)) return names;
  for (const Record::Output& o : record.outputs) names.push_back(o.name);
  return names;
}

bool alreadyRendered(const std::string& path, const FrameDigest& digest,
                     const std::vector<Dependency>& dependencies,
                     const std::string& animationFolder) {
  Record record;
  if (!readRecord(path, record)) return false;
  const FrameDigest& d = record.digest;
  if (d.frameBytes != digest.frameBytes || d.frameLength != digest.frameLength ||
      d.command != digest.command || record.dependencies.size() != dependencies.size()) {
    return false;
  }
  // Pairs are compared by position, which needs both lists in the same order; Dependencies::of()
  // sorts by name. The sizes of the lists were found equal above, so the index stays in range for
  // both.
  for (size_t i = 0; i < dependencies.size(); ++i) {
    if (record.dependencies[i].name != dependencies[i].name ||
        record.dependencies[i].digest != dependencies[i].digest) {
      return false;
    }
  }
  // Outputs are checked by size and time without reading their bytes, so an output that was merely
  // touched makes the frame render again. A record that lists no outputs passes this step.
  for (const Record::Output& o : record.outputs) {
    uint64_t size = 0;
    int64_t modified = 0;
    if (!sizeAndTime(animationFolder + "/" + o.name, size, modified) || size != o.size ||
        modified != o.modified) {
      return false;
    }
  }
  return true;
}

void forgetRendered(const std::string& path) { removeEntry(path); }

bool recordRendered(const std::string& path, int frame, const FrameDigest& digest,
                    const std::vector<Dependency>& dependencies,
                    const std::vector<std::string>& outputs, const std::string& animationFolder,
                    std::string& error) {
  Record record;
  record.frame = frame;
  record.digest = digest;
  std::vector<std::string> written = outputs;
  // Sorts the dependencies into those the frame only read and those it wrote. An output must not
  // stay a dependency, since its digest was taken from the bytes it had before the frame replaced
  // them.
  for (const Dependency& d : dependencies) {
    bool output = false;
    for (const std::string& name : written) output = output || upperCase(name) == upperCase(d.name);
    uint64_t size = 0;
    int64_t modified = 0;
    // A file of 10 bytes when its digest was taken and 40 bytes now was written by the command and
    // becomes an output. The named check comes first because --depends files carry size and time 0
    // and would nearly always look changed.
    if (!output && d.named && sizeAndTime(animationFolder + "/" + d.name, size, modified) &&
        (size != d.size || modified != d.modified)) {
      written.push_back(d.name);
      output = true;
    }
    if (!output) record.dependencies.push_back(d);
  }
  for (const std::string& name : written) {
    Record::Output o{name, 0, 0};
    // Stamps are taken now, after the outputs are in place, because alreadyRendered() demands the
    // same size and time later. A missing output means that no record is written.
    if (!sizeAndTime(animationFolder + "/" + name, o.size, o.modified)) {
      error = "cannot record frame " + std::to_string(frame) + ": its output " + name +
              " is gone";
      return false;
    }
    record.outputs.push_back(std::move(o));
  }
  const size_t slash = path.rfind('/');
  if (!makeFolders(path.substr(0, slash), error)) return false;
  return writeWholeFile(path, recordText(record), NewFile::replacing, error);
}

// Makes at most two tries at the exclusive create: the second follows the removal of a stale
// claim, or a claim file that vanished before it could be read. A false result sets either
// `holder`, when the frame is taken, or `error`.
bool claimFrame(const std::string& animationFolder, const std::string& batchName, int frame,
                long timeoutSeconds, Claim& claim, std::string& holder, std::string& error) {
  const std::string folder = claimsFolder(animationFolder, batchName);
  if (!makeFolders(folder, error)) return false;
  claim.path = folder + "/" + std::to_string(frame);
  const std::string me = machineName();
  // The sscanf below parses exactly these three lines, so a change here needs the same change
  // there.
  const std::string text = "host " + me + "\nprocess " + std::to_string(processNumber()) +
                           "\nstarted " + std::to_string(nowSeconds()) + "\n";
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string failed;
    if (writeWholeFile(claim.path, text, NewFile::exclusive, failed)) {
      claim.held = true;
      return true;
    }
    const WholeFile there = readWholeFile(claim.path);
    char host[256] = {};
    long process = 0;
    long started = 0;
    const bool readable =
        there.ok() && std::sscanf(there.bytes.c_str(), "host %255s\nprocess %ld\nstarted %ld",
                                  host, &process, &started) == 3;
    if (!there.ok() && !there.notRegular && attempt == 0) continue;  // gone meanwhile
    if (!readable && !there.ok() && !there.notRegular) {
      error = failed;
      return false;
    }
    // A process number means something only on its own host, so a claim from another host can go
    // stale by age alone.
    const bool gone = readable && me == host && !processRuns(process);
    // A claim that does not parse counts as stale whatever its age. A timeout of 0 or less turns
    // the age test off; with 3600, a claim started at 1000 is still held at 4600 and stale from
    // 4601.
    const bool old = !readable || (timeoutSeconds > 0 && nowSeconds() - started > timeoutSeconds);
    if (!gone && !old) {
      holder = std::string("host ") + host + ", process " + std::to_string(process) +
               ", since " + utcText(started);
      return false;
    }
    // A stale claim: taken over.
    removeEntry(claim.path);
  }
  error = "cannot claim frame " + std::to_string(frame) + " in " + folder;
  return false;
}

void releaseClaim(Claim& claim) {
  // claimFrame() sets the path even when it fails, so this test is what keeps another process's
  // claim from being removed. It also makes a second release do nothing.
  if (claim.held) removeEntry(claim.path);
  claim.held = false;
}

// A false result leaves `otherFrame` untouched when the cause is an error, so a caller that starts
// it at 0 can tell an error from a clash.
bool claimOutput(const std::string& animationFolder, const std::string& batchName,
                 const std::string& name, int frame, int& otherFrame, std::string& error) {
  const std::string folder = animationFolder + "/" + kStateFolder + "/outputs/" + batchName;
  if (!makeFolders(folder, error)) return false;
  // Hashing the upper-case name gives spellings that differ only in case one index file, and keeps
  // slashes in a name out of the file name.
  const std::string path = folder + "/" + hex(fnv1a(upperCase(name)));
  const std::string text = "frame " + std::to_string(frame) + "\n";
  std::string failed;
  if (writeWholeFile(path, text, NewFile::exclusive, failed)) return true;
  const WholeFile there = readWholeFile(path);
  int other = 0;
  if (there.ok() && std::sscanf(there.bytes.c_str(), "frame %d", &other) == 1 && other != frame) {
    // Another frame wrote it: a clash while that frame's record still lists
    // the name, or while the frame is being rendered.
    bool listed = false;
    for (const std::string& out :
         recordedOutputs(recordPath(animationFolder, batchName, other))) {
      listed = listed || upperCase(out) == upperCase(name);
    }
    const WholeFile claimed = readWholeFile(claimsFolder(animationFolder, batchName) + "/" +
                                            std::to_string(other));
    // If neither holds, the entry is left over from a frame that no longer lists this output, and
    // it is overwritten below.
    if (listed || claimed.ok()) {
      otherFrame = other;
      return false;
    }
  }
  // An entry already made for this frame, as on a second run of it, is accepted as it is; an
  // unreadable or outdated one is replaced.
  return there.ok() && other == frame ? true
                                      : writeWholeFile(path, text, NewFile::replacing, error);
}

}  // namespace kvx::run
