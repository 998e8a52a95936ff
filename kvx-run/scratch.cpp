#include "kvx-run/scratch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kvx-run/view.h"
#include "text/environment.h"
#include "text/folders.h"
#include "text/machine.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

// One folder on a variable file's way in the animation folder ("" for the
// folder itself, then "SUB/" ...) as the run knows its entries.
struct Level {
  int watch = -1;
  FolderNames names;
};

// A change to a level's entries, in the order the run learnt of them;
// each slot applies the ones it has not yet.
struct Change {
  enum class Kind { added, removed, leftOut };
  std::string relative;
  std::string name;
  Kind kind;
};

// One mirrored folder of a slot: the slot's folder itself, then each
// folder on the variable file's way.
struct SlotLevel {
  std::string relative;
  std::map<std::string, std::string> links;  // link name to the entry it stands for
  std::set<std::string> own;  // names kvx-run made real, with their aliases
  std::set<std::string> ownUpper;
  int watch = -1;
  std::set<std::string> dirty;  // names the command made or removed
  std::set<std::string> written;  // names the command wrote into
  std::map<std::string, FrameCopy> copies;  // the frame's copies, by spelling
};

struct Slot {
  std::string path;
  std::string variableRelative;
  std::string variableFile;
  std::vector<SlotLevel> levels;
  size_t applied = 0;  // the run's changes applied so far
  bool listEach = false;  // no watch on it: its folders are listed each frame
  bool lost = false;  // the host dropped changes while its frame ran
  bool free = false;
  bool gone = false;
};

}  // namespace

struct ScratchSpace::State {
  std::string animationFolder;
  std::string root;
  std::string runFolder;
  FolderWatch watch;
  std::map<std::string, Level> levels;
  std::map<int, std::string> levelOf;  // watch id to level
  std::map<int, std::pair<size_t, size_t>> slotOf;  // watch id to slot and its level
  std::vector<Change> changes;
  std::set<std::string> leaveOut;  // outputs moved back: no mirror shows them
  std::vector<std::unique_ptr<Slot>> slots;
  bool refused = false;  // the host refused a watch: every slot lists its folders
  bool kept = false;
  size_t slotsWanted = 1;  // slots the run will use at once

  // The level, its entries listed the first time it is asked for (after
  // its watch started, so that no change falls between the two).
  bool level(const std::string& relative, Level*& found, std::string& error) {
    auto it = levels.find(relative);
    if (it != levels.end()) {
      found = &it->second;
      return true;
    }
    Level made;
    const std::string folder = animationFolder + "/" + relative;
    if (watch.isOpen()) {
      made.watch = watch.watch(folder, Watched::entries);
      if (made.watch >= 0) {
        levelOf[made.watch] = relative;
      } else {
        refuse();
      }
    }
    if (!relist(relative, made, error)) return false;
    found = &levels.emplace(relative, std::move(made)).first->second;
    return true;
  }

  bool relist(const std::string& relative, Level& level, std::string& error) {
    std::vector<FolderEntry> entries;
    if (!succeeded(listFolder(animationFolder + "/" + relative, entries), error)) return false;
    level.names.clear();
    for (const FolderEntry& e : entries) {
      if (relative.empty() && e.name == kStateFolder) continue;
      level.names.add(e.name);
    }
    return true;
  }

  // A watch the host refused: from now on every slot lists its folders.
  void refuse() {
    refused = true;
    for (auto& slot : slots) slot->listEach = true;
  }

  // Takes in what the watch saw since the last time.
  void pump() {
    if (!watch.isOpen()) return;
    std::vector<FolderChange> seen;
    watch.changes(seen);
    for (FolderChange& c : seen) {
      if (c.kind == FolderChange::Kind::lost) {
        // Changes were dropped: every level and slot is listed afresh, and
        // what a running frame wrote into its copies is not known.
        std::string ignored;
        for (auto& [relative, level] : levels) (void)relist(relative, level, ignored);
        for (auto& slot : slots) {
          slot->listEach = true;
          slot->lost = slot->lost || (!slot->free && !slot->gone);
        }
        continue;
      }
      if (const auto at = levelOf.find(c.folder); at != levelOf.end()) {
        const std::string& relative = at->second;
        if (relative.empty() && c.name == kStateFolder) continue;
        Level& level = levels[relative];
        if (c.kind == FolderChange::Kind::added) {
          level.names.add(c.name);
          changes.push_back({relative, c.name, Change::Kind::added});
        } else if (c.kind == FolderChange::Kind::removed) {
          level.names.remove(c.name);
          changes.push_back({relative, c.name, Change::Kind::removed});
        }
      } else if (const auto in = slotOf.find(c.folder); in != slotOf.end()) {
        SlotLevel& l = slots[in->second.first]->levels[in->second.second];
        (c.kind == FolderChange::Kind::written ? l.written : l.dirty).insert(c.name);
      }
    }
  }

  std::string target(const SlotLevel& l, const std::string& name) const {
    return animationFolder + "/" + l.relative + name;
  }

  // Whether the entry `name` of the level is shown in the mirror as
  // `alias` (its own name or its upper-case one).
  bool shows(const SlotLevel& l, const Level& level, const std::string& name,
             const std::string& alias) const {
    if (leaveOut.count(l.relative + name) || l.ownUpper.count(upperCase(name))) return false;
    // An upper-case name that is an entry of its own stands for itself.
    return alias == name || !level.names.has(alias);
  }

  // Makes the slot level's links what the level's entries ask for, from
  // the whole list of entries: for a new slot, and for one whose changes
  // are not watched (then the slot's folder is listed too).
  bool syncWhole(Slot& slot, SlotLevel& l, std::string& error) {
    Level* level = nullptr;
    if (!this->level(l.relative, level, error)) return false;
    if (slot.listEach && !relist(l.relative, *level, error)) return false;
    std::set<std::string> inScratch;
    const std::string folder = slot.path + "/" + l.relative;
    if (!l.links.empty()) {
      std::vector<FolderEntry> made;
      if (!succeeded(listFolder(folder, made), error)) return false;
      for (FolderEntry& e : made) inScratch.insert(std::move(e.name));
    }
    std::map<std::string, std::string> wanted;
    for (const std::string& name : level->names.all()) {
      for (const std::string& alias : {name, upperCase(name)}) {
        if (!wanted.count(alias) && shows(l, *level, name, alias)) wanted[alias] = name;
      }
    }
    for (auto it = l.links.begin(); it != l.links.end();) {
      const auto want = wanted.find(it->first);
      if (want == wanted.end() || want->second != it->second) {
        removeEntry(folder + it->first);
        it = l.links.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [alias, name] : wanted) {
      const auto link = l.links.find(alias);
      if (link != l.links.end() && inScratch.count(alias)) continue;
      if (!succeeded(makeLink(target(l, name), folder + alias, LinkExisting::refuse), error))
        return false;
      l.links[alias] = name;
    }
    return true;
  }

  // Links `alias` to the entry it finds, if any.
  bool relink(SlotLevel& l, const Level& level, const std::string& alias, std::string& error) {
    const std::string name = level.names.find(alias);
    if (name.empty() || (alias != name && alias != upperCase(name)) ||
        !shows(l, level, name, alias)) {
      return true;
    }
    const std::string path = slotPathOf(l) + alias;
    if (!succeeded(makeLink(target(l, name), path, LinkExisting::replace), error)) return false;
    l.links[alias] = name;
    return true;
  }

  std::string slotFolder;  // the slot being mended, for slotPathOf
  std::string slotPathOf(const SlotLevel& l) const { return slotFolder + "/" + l.relative; }

  // Mends the slot level by the run's changes since the slot's last frame
  // and by what its own command made or removed.
  bool syncChanges(Slot& slot, SlotLevel& l, std::string& error) {
    Level* level = nullptr;
    if (!this->level(l.relative, level, error)) return false;
    slotFolder = slot.path;
    const std::string folder = slot.path + "/" + l.relative;
    for (size_t i = slot.applied; i < changes.size(); ++i) {
      const Change& c = changes[i];
      if (c.relative != l.relative) continue;
      const std::string upper = upperCase(c.name);
      for (const std::string& alias : {c.name, upper}) {
        const auto link = l.links.find(alias);
        if (c.kind == Change::Kind::added) {
          if (link != l.links.end() || !shows(l, *level, c.name, alias)) continue;
          if (!succeeded(makeLink(target(l, c.name), folder + alias, LinkExisting::replace),
                         error)) {
            return false;
          }
          l.links[alias] = c.name;
        } else if (link != l.links.end() && link->second == c.name) {
          removeEntry(folder + alias);
          l.links.erase(link);
          if (c.kind == Change::Kind::removed && !relink(l, *level, alias, error)) return false;
        }
      }
    }
    for (const std::string& name : l.dirty) {
      const auto link = l.links.find(name);
      if (link == l.links.end() || ownKind(folder + name) != OwnKind::missing) continue;
      // The command removed a link: the next frame sees the entry again.
      if (!succeeded(makeLink(target(l, link->second), folder + name, LinkExisting::refuse),
                     error)) {
        return false;
      }
    }
    l.dirty.clear();
    return true;
  }

  // Writes the variable file afresh (never through what the command may
  // have put in its place) with its upper- and lower-case names beside it.
  bool writeVariableFile(const Slot& slot, const std::string& bytes, std::string& error) {
    const std::string& path = slot.variableFile;
    removeEntry(path);
    if (!succeeded(writeWholeFile(path, bytes, NewFile::exclusive), error)) return false;
    const SlotLevel& l = slot.levels.back();
    const std::string name(lastPathPart(slot.variableRelative));
    for (const std::string& alias : l.own) {
      if (alias == name) continue;
      const std::string aliasPath = slot.path + "/" + l.relative + alias;
      if (!succeeded(makeLink(name, aliasPath, LinkExisting::replace), error)) return false;
    }
    return true;
  }

  // Puts back the links that the slot's last frame had copies in place of.
  bool dropCopies(Slot& slot, std::string& error) {
    slotFolder = slot.path;
    for (SlotLevel& l : slot.levels) {
      if (l.copies.empty()) continue;
      Level* level = nullptr;
      if (!this->level(l.relative, level, error)) return false;
      const std::string folder = slot.path + "/" + l.relative;
      for (const auto& [spelling, copy] : l.copies) {
        removeEntry(folder + spelling);
        for (const std::string& alias : copy.aliases) removeEntry(folder + alias);
      }
      for (const auto& [spelling, copy] : l.copies) {
        for (const std::string& alias : {copy.entry, upperCase(copy.entry)}) {
          if (!l.links.count(alias) && !relink(l, *level, alias, error)) return false;
        }
      }
      l.copies.clear();
    }
    return true;
  }

  // The slot's level for the animation folder's folder `relative`, made a
  // real folder of the slot (in place of its link) mirroring its own
  // entries, when it is not one yet: `parent` is the level above it and
  // `part` the folder's name there. Once made, it stays for the slot's
  // later frames, mended as the others are.
  bool levelIn(Slot& slot, size_t parent, const std::string& part, size_t& found,
               std::string& error) {
    const std::string relative = slot.levels[parent].relative + part + "/";
    for (size_t i = 0; i < slot.levels.size(); ++i) {
      if (slot.levels[i].relative == relative) {
        found = i;
        return true;
      }
    }
    Level* level = nullptr;
    if (!this->level(relative, level, error)) return false;
    SlotLevel& above = slot.levels[parent];
    const std::string folder = slot.path + "/" + above.relative;
    const std::string upper = upperCase(part);
    for (const std::string& name : {part, upper}) {
      const auto link = above.links.find(name);
      if (link == above.links.end() || link->second != part) continue;
      removeEntry(folder + name);
      above.links.erase(link);
    }
    above.own.insert(part);
    above.own.insert(upper);
    above.ownUpper.insert(upper);
    if (!succeeded(makeFolder(folder + part), error)) return false;
    if (upper != part && !succeeded(makeLink(part, folder + upper, LinkExisting::keep), error)) {
      return false;
    }
    SlotLevel made;
    made.relative = relative;
    for (const std::string& name : level->names.all()) {
      for (const std::string& alias : {name, upperCase(name)}) {
        if (made.links.count(alias) || !shows(made, *level, name, alias)) continue;
        if (!succeeded(makeLink(target(made, name), slot.path + "/" + relative + alias,
                                LinkExisting::refuse),
                       error)) {
          return false;
        }
        made.links[alias] = name;
      }
    }
    found = slot.levels.size();
    slot.levels.push_back(std::move(made));
    if (watch.isOpen() && !slot.listEach) {
      SlotLevel& l = slot.levels.back();
      l.watch = watch.watch(slot.path + "/" + relative, Watched::entriesAndWrites);
      if (l.watch < 0) {
        refuse();
      } else {
        for (size_t i = 0; i < slots.size(); ++i) {
          if (slots[i].get() == &slot) slotOf[l.watch] = {i, found};
        }
      }
    }
    return true;
  }

  // The frame's copies in its slot: each name that finds a regular file of
  // the animation folder (through its folders, "renders/x.png", each made
  // a real folder of the slot on the way), but the variable file's names
  // and the outputs this run moved back (which no mirror shows).
  bool giveCopies(Slot& slot, const std::vector<std::string>& names, std::string& error) {
    std::map<std::string, std::string> spellingOf;  // entry (relative) to its copy's spelling
    for (const std::string& name : names) {
      if (name.front() == '/') continue;
      // The folders on the name's way, as the animation folder has them.
      size_t index = 0;
      size_t from = 0;
      bool through = true;
      for (size_t slash = name.find('/'); slash != std::string::npos && through;
           slash = name.find('/', from)) {
        const std::string part = name.substr(from, slash - from);
        from = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
          through = false;
          break;
        }
        Level* level = nullptr;
        if (!this->level(slot.levels[index].relative, level, error)) return false;
        const std::string entry = level->names.find(part);
        through = !entry.empty() && ownKind(animationFolder + "/" + slot.levels[index].relative +
                                            entry) == OwnKind::folder;
        if (!through) break;
        const size_t above = index;
        if (!levelIn(slot, above, entry, index, error)) return false;
        if (part != entry && part != upperCase(entry) && !slot.levels[above].own.count(part)) {
          // The command's spelling of the folder leads to it too.
          const std::string alias = slot.path + "/" + slot.levels[above].relative + part;
          if (!succeeded(makeLink(entry, alias, LinkExisting::keep), error)) return false;
          slot.levels[above].own.insert(part);
        }
      }
      if (!through) continue;
      if (!giveCopy(slot, index, name.substr(from), spellingOf, error)) return false;
    }
    return true;
  }

  // The copy of the level's entry that `name` finds, under that spelling.
  bool giveCopy(Slot& slot, size_t index, const std::string& name,
                std::map<std::string, std::string>& spellingOf, std::string& error) {
    SlotLevel& l = slot.levels[index];
    Level* level = nullptr;
    if (name.empty() || l.copies.count(name) || !this->level(l.relative, level, error)) {
      return error.empty();
    }
    const std::string folder = slot.path + "/" + l.relative;
    const std::string entry = level->names.find(name);
    if (entry.empty() || leaveOut.count(l.relative + entry) || l.ownUpper.count(upperCase(entry)) ||
        l.ownUpper.count(upperCase(name))) {
      return true;
    }
    const auto known = spellingOf.find(l.relative + entry);
    if (known != spellingOf.end()) {
      // Another spelling of an entry copied already leads to the copy.
      FrameCopy& copy = l.copies.at(known->second);
      if (std::find(copy.aliases.begin(), copy.aliases.end(), name) != copy.aliases.end()) {
        return true;
      }
      l.links.erase(name);
      if (!succeeded(makeLink(copy.spelling, folder + name, LinkExisting::replace), error)) {
        return false;
      }
      copy.aliases.push_back(name);
      return true;
    }
    const std::string from = animationFolder + "/" + l.relative + entry;
    if (ownKind(from) != OwnKind::other || !isRegularFile(from)) return true;
    FrameCopy copy;
    copy.spelling = name;
    copy.entry = entry;
    l.links.erase(name);
    for (const std::string& alias : {entry, upperCase(entry)}) {
      const auto link = l.links.find(alias);
      if (alias == name || link == l.links.end() || link->second != entry) continue;
      copy.aliases.push_back(alias);
      l.links.erase(link);
    }
    if (!makeCopy(from, folder, copy, slot.listEach, error)) return false;
    spellingOf[l.relative + entry] = name;
    l.copies.emplace(name, std::move(copy));
    return true;
  }

  // What kvx-run itself did in the slot is no frame's doing: taken in
  // before the command starts.
  void settle(Slot& slot) {
    pump();
    for (SlotLevel& l : slot.levels) {
      l.dirty.clear();
      l.written.clear();
    }
    slot.lost = false;
  }

  bool refresh(Slot& slot, const std::string& bytes, std::string& error) {
    pump();
    if (!dropCopies(slot, error)) return false;
    for (size_t i = 1; i < slot.levels.size(); ++i) {
      const std::string folder = slot.path + "/" + slot.levels[i].relative;
      if (!isOwnFolder(folder)) {
        error = folder + " is gone";
        return false;
      }
    }
    for (SlotLevel& l : slot.levels) {
      if (!(slot.listEach ? syncWhole(slot, l, error) : syncChanges(slot, l, error))) return false;
    }
    slot.applied = changes.size();
    return writeVariableFile(slot, bytes, error);
  }

  // The levels on the variable file's way, listed (in the calling thread)
  // before slots are built from them.
  bool prepareLevels(const std::string& variableRelative, std::string& error) {
    pump();
    std::string relative;
    size_t from = 0;
    while (true) {
      Level* found = nullptr;
      if (!level(relative, found, error)) return false;
      const size_t slash = variableRelative.find('/', from);
      if (slash == std::string::npos) return true;
      relative += variableRelative.substr(from, slash - from) + "/";
      from = slash + 1;
    }
  }

  // Makes the slot's folder and its links from the levels' entries. It
  // only reads the run's state, so that slots are built side by side.
  bool buildSlot(Slot& slot, const std::string& variableRelative, std::string& error) const {
    if (!succeeded(makeUniqueFolder(runFolder, "job-", slot.path), error)) return false;
    slot.variableRelative = variableRelative;
    slot.variableFile = slot.path + "/" + variableRelative;
    // Each folder on the variable file's way is a real folder with the
    // links of its own entries, reachable under its upper-case name too.
    std::string relative;
    size_t from = 0;
    while (true) {
      const size_t slash = variableRelative.find('/', from);
      const bool last = slash == std::string::npos;
      const std::string part = variableRelative.substr(from, slash - from);
      SlotLevel l;
      l.relative = relative;
      l.own = {part, upperCase(part)};
      if (last) l.own.insert(lowerCase(part));
      for (const std::string& name : l.own) l.ownUpper.insert(upperCase(name));
      const Level& level = levels.at(relative);
      const std::string folder = slot.path + "/" + relative;
      for (const std::string& name : level.names.all()) {
        for (const std::string& alias : {name, upperCase(name)}) {
          if (l.links.count(alias) || !shows(l, level, name, alias)) continue;
          if (!succeeded(makeLink(target(l, name), folder + alias, LinkExisting::refuse), error)) {
            return false;
          }
          l.links[alias] = name;
        }
      }
      slot.levels.push_back(std::move(l));
      if (last) return true;
      const std::string made = slot.path + "/" + relative + part;
      if (!succeeded(makeFolder(made), error)) return false;
      if (upperCase(part) != part) {
        // An entry of that name already there (the animation folder's own
        // upper-case entry) is left as it is.
        const std::string alias = slot.path + "/" + relative + upperCase(part);
        if (!succeeded(makeLink(part, alias, LinkExisting::keep), error)) return false;
      }
      relative += part + "/";
      from = slash + 1;
    }
  }

  // Watched from now on: what the command makes, removes or writes.
  void attach(Slot& slot, size_t index) {
    slot.listEach = !watch.isOpen() || refused;
    for (size_t i = 0; i < slot.levels.size() && watch.isOpen(); ++i) {
      SlotLevel& l = slot.levels[i];
      l.watch = watch.watch(slot.path + "/" + l.relative, Watched::entriesAndWrites);
      if (l.watch < 0) {
        refuse();
        break;
      }
      slotOf[l.watch] = {index, i};
    }
  }

  void drop(Slot& slot, Release how) {
    for (SlotLevel& l : slot.levels) {
      if (l.watch >= 0) slotOf.erase(l.watch);
    }
    if (how == Release::remove) removeTree(slot.path);
    if (how == Release::keep) kept = true;
    slot.gone = true;
    slot.free = false;
  }
};

ScratchSpace::ScratchSpace(std::string animationFolder, std::string root)
    : state_(std::make_unique<State>()) {
  state_->animationFolder = std::move(animationFolder);
  state_->root = std::move(root);
}

ScratchSpace::~ScratchSpace() = default;

namespace {

// The file in a run's folder that names the run's host and process.
constexpr char kOwnerFile[] = "/owner";

// The owner file's text: the host, the process and its start time.
std::string ownerText() {
  const long process = processNumber();
  return "host " + machineName() + "\nprocess " + std::to_string(process) + "\nstarted " +
         processStartTime(process) + "\n";
}

// Removes the run folders in `root` that a kvx-run of this host left when
// it was killed: their owner file names a process that is gone. A folder
// without one (a run that is only starting, or one that ended keeping a
// frame's files for the user) is left alone.
void removeStaleRuns(const std::string& root) {
  std::vector<FolderEntry> entries;
  if (!listFolder(root, entries).ok()) return;
  const std::string me = machineName();
  for (const FolderEntry& entry : entries) {
    if (entry.link || entry.name.rfind("kvx-run-", 0) != 0) continue;
    const std::string folder = root + "/" + entry.name;
    const WholeFile owner = readWholeFile(folder + kOwnerFile);
    const std::string prefix = "host " + me + "\nprocess ";
    if (!owner.ok() || owner.bytes.rfind(prefix, 0) != 0) continue;
    // The owner holds a lock on the file, and so do the keepers of its
    // commands, which outlive it by a moment: while anyone holds it, a
    // command of the run may still use the folder.
    if (lockedByOthers(folder + kOwnerFile)) continue;
    char* end = nullptr;
    const long process = std::strtol(owner.bytes.c_str() + prefix.size(), &end, 10);
    const std::string started = "\nstarted ";
    const bool dated = std::string_view(end).rfind(started, 0) == 0;
    const std::string since =
        dated ? std::string(end + started.size(), std::strcspn(end + started.size(), "\n")) : "";
    // A process of that number that started at another time is another.
    const bool runs = processRuns(process) && (!dated || processStartTime(process) == since);
    if (process > 0 && !runs) removeTree(folder);
  }
}

}  // namespace

bool ScratchSpace::begin(std::string& error) {
  State& s = *state_;
  if (!succeeded(makeFolders(s.root), error)) return false;
  removeStaleRuns(s.root);
  if (!succeeded(makeUniqueFolder(s.root, "kvx-run-", s.runFolder), error) ||
      !succeeded(writeWholeFile(s.runFolder + kOwnerFile, ownerText(), NewFile::exclusive),
                 error)) {
    return false;
  }
  (void)holdLockOn(s.runFolder + kOwnerFile);
  (void)s.watch.open();
  return true;
}

bool ScratchSpace::watching() const { return state_->watch.isOpen() && !state_->refused; }

const std::set<std::string>* ScratchSpace::entries(std::string& error) {
  State& s = *state_;
  s.pump();
  Level* root = nullptr;
  if (!s.level("", root, error)) return nullptr;
  return &root->names.all();
}

void ScratchSpace::expect(size_t slots) { state_->slotsWanted = slots; }

bool ScratchSpace::build(const std::string& variableRelative, std::string& error) {
  State& s = *state_;
  if (!s.prepareLevels(variableRelative, error)) return false;
  // The first time, the slots that the frames at once will need are built
  // side by side, each in a thread of its own.
  const size_t count = s.slots.empty() ? std::max<size_t>(1, s.slotsWanted) : 1;
  const size_t first = s.slots.size();
  const size_t applied = s.changes.size();
  std::vector<std::string> errors(count);
  std::vector<std::thread> builders;
  for (size_t i = 0; i < count; ++i) s.slots.push_back(std::make_unique<Slot>());
  for (size_t i = 1; i < count; ++i) {
    builders.emplace_back([&s, &errors, &variableRelative, first, i] {
      (void)s.buildSlot(*s.slots[first + i], variableRelative, errors[i]);
    });
  }
  const bool built = s.buildSlot(*s.slots[first], variableRelative, errors[0]);
  for (std::thread& builder : builders) builder.join();
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    Slot& made = *s.slots[first + i];
    made.applied = applied;
    if (!(i == 0 ? built : errors[i].empty())) {
      s.drop(made, Release::remove);
      continue;
    }
    s.attach(made, first + i);
    made.free = true;
    any = true;
  }
  if (!any) error = errors[0];
  return any;
}

bool ScratchSpace::take(const std::string& variableRelative, const std::string& bytes,
                        const std::vector<std::string>& names, int& slot, std::string& error) {
  State& s = *state_;
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (size_t i = 0; i < s.slots.size(); ++i) {
      Slot& free = *s.slots[i];
      if (!free.free) continue;
      if (free.variableRelative != variableRelative) {
        s.drop(free, Release::remove);
        continue;
      }
      // A slot that cannot be brought up to date goes; a new one is built.
      std::string ignored;
      if (!s.refresh(free, bytes, ignored)) {
        s.drop(free, Release::remove);
        continue;
      }
      free.free = false;
      slot = static_cast<int>(i);
      if (!s.giveCopies(free, names, error)) {
        s.drop(free, Release::remove);
        return false;
      }
      s.settle(free);
      return true;
    }
    if (attempt == 0 && !build(variableRelative, error)) return false;
  }
  error = "cannot make a scratch folder";
  return false;
}

const std::string& ScratchSpace::folder(int slot) const {
  return state_->slots[static_cast<size_t>(slot)]->path;
}

bool ScratchSpace::outputs(int index, std::vector<Output>& found, std::string& error) {
  State& s = *state_;
  Slot& slot = *s.slots[static_cast<size_t>(index)];
  found.clear();
  s.pump();
  for (const SlotLevel& l : slot.levels) {
    const std::string folder = slot.path + "/" + l.relative;
    std::vector<FolderEntry> entries;
    if (slot.listEach) {
      if (!succeeded(listFolder(folder, entries), error)) return false;
    } else {
      if (!isOwnFolder(folder)) {
        error = "cannot list " + folder + ": it is gone";
        return false;
      }
      for (const std::string& name : l.dirty) {
        const OwnKind kind = ownKind(folder + name);
        if (kind != OwnKind::missing) entries.push_back({name, kind == OwnKind::link});
      }
    }
    std::set<std::string> copyNames;
    for (const auto& [spelling, copy] : l.copies) {
      copyNames.insert(spelling);
      copyNames.insert(copy.aliases.begin(), copy.aliases.end());
    }
    for (const FolderEntry& e : entries) {
      if (l.own.count(e.name) || copyNames.count(e.name)) continue;
      const auto link = l.links.find(e.name);
      if (link == l.links.end()) {
        found.push_back({l.relative + e.name, l.relative + e.name});
      } else if (!e.link) {
        // A file put in place of a link replaces the entry it stood for.
        found.push_back({l.relative + e.name, l.relative + link->second});
      }
    }
    for (const auto& [spelling, copy] : l.copies) {
      if (slot.lost && !copy.digested) {
        error =
            "kvx-run cannot tell which of the folder's files the frame changed (the "
            "system dropped changes of its scratch folder)";
        return false;
      }
      // The copy, when the command wrote it or put a file in its place; a
      // file put in place of a name that led to it.
      const OwnKind kind = ownKind(folder + spelling);
      if (kind != OwnKind::missing && kind != OwnKind::link &&
          (copy.digested ? digestChanged(folder, copy)
                         : l.written.count(spelling) > 0 || l.dirty.count(spelling) > 0)) {
        found.push_back({l.relative + spelling, l.relative + copy.entry});
      }
      for (const std::string& alias : copy.aliases) {
        const OwnKind aliasKind = ownKind(folder + alias);
        if (aliasKind != OwnKind::missing && aliasKind != OwnKind::link) {
          found.push_back({l.relative + alias, l.relative + copy.entry});
        }
      }
    }
  }
  return true;
}

void ScratchSpace::movedBack(const std::string& name) {
  State& s = *state_;
  s.leaveOut.insert(name);
  const size_t slash = name.rfind('/');
  const std::string relative = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  s.changes.push_back({relative, name.substr(relative.size()), Change::Kind::leftOut});
}

void ScratchSpace::release(int index, Release how) {
  State& s = *state_;
  Slot& slot = *s.slots[static_cast<size_t>(index)];
  if (how == Release::reuse) {
    slot.free = true;
  } else {
    s.drop(slot, how);
  }
}

void ScratchSpace::end() {
  State& s = *state_;
  if (s.runFolder.empty()) return;
  if (!s.kept) {
    // Slot by slot side by side, then what is left.
    std::vector<std::thread> removers;
    for (auto& slot : s.slots) {
      if (slot->gone || slot->path.empty()) continue;
      removers.emplace_back([path = slot->path] { removeTree(path); });
    }
    for (std::thread& remover : removers) remover.join();
    removeTree(s.runFolder);
    return;
  }
  // What is kept is the user's to look at: no later run takes it for a
  // killed run's.
  removeEntry(s.runFolder + kOwnerFile);
  for (auto& slot : s.slots) {
    if (slot->free) s.drop(*slot, Release::remove);
  }
}

std::string scratchRoot(const std::string& given) {
  if (!given.empty()) return given;
  return environmentOr("TMPDIR", "/tmp");
}

}  // namespace kvx::run
