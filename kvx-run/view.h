// The frame's view of the folder: which files of the animation folder a
// frame is given as copies of its own, made before its command runs, and
// which of them the command changed.
//
// A frame runs in its job slot's mirror of the folder (scratch.h), whose
// entries are symbolic links: a write through one would change the
// folder's file in place, before the frame has succeeded. So each folder
// file the frame may be expected to write is a copy instead: every entry a
// word of its command names (ignoring case, after an option letter too, as
// in povray's "+Iorbit.pov") and every output its record lists. The copy
// stands under the spelling the command uses, so the command finds the
// file as DOS would, and the entry's own and upper-case names lead to it.
// It is a clone sharing the file's blocks where the file system makes one,
// else a copy of its bytes. A copy the command changed is an output of the
// frame, moved back whole once the frame succeeded; any other is dropped.
// The cost is in the files the command names, never in the folder's size.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::run {

// The words of `command` that may name files, in order, each once: the
// words between blanks, quotes and the shell's operators (; | & < > and
// parentheses), each also without an option letter before it ("+I", "-o")
// and after an "=" ("Output_File_Name=x.png"), a leading "./" taken off.
// The command's first word (its program) is left out. They are a superset:
// a word that names no entry costs one lookup.
std::vector<std::string> commandNames(std::string_view command);

// The entries of one folder, found as a DOS lookup finds a name: the
// spelling itself when an entry has it, else the entry spelled in upper
// case, else the first in name order that is the same ignoring case.
class FolderNames {
 public:
  void clear();
  void add(const std::string& name);
  void remove(const std::string& name);
  bool has(const std::string& name) const { return names_.count(name) > 0; }
  const std::set<std::string>& all() const { return names_; }
  // The entry `spelling` finds; empty when none does.
  std::string find(const std::string& spelling) const;

 private:
  std::set<std::string> names_;
  std::map<std::string, std::set<std::string>> byUpper_;  // upper case to the entries
};

// A copy a frame was given.
struct FrameCopy {
  std::string spelling;  // where the copy is, as the command spells it
  std::string entry;  // the folder's entry it stands for
  std::vector<std::string> aliases;  // other names in the slot that lead to it
  // Where no watch tells the slot's writes: a digest of the bytes it was
  // made with.
  bool digested = false;
  uint64_t digest = 0;
};

// Makes `copy` in the slot's folder `slotFolder` (ending in "/"): the
// folder's file `animationFile` cloned at its spelling, each alias a
// symbolic link to it; with `digest`, the copy's bytes are digested too.
// False with `error` set.
bool makeCopy(const std::string& animationFile, const std::string& slotFolder, FrameCopy& copy,
              bool digest, std::string& error);

// Whether the copy's bytes differ from those it was made with, by its
// digest (for a copy made with one).
bool digestChanged(const std::string& slotFolder, const FrameCopy& copy);

}  // namespace kvx::run
