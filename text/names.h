// The naming rules: how a DOS-style name ("ANIM.001", "..\\SRC\\A.POV")
// becomes a host path, the 8.3 form of a name part, the DOS device names,
// and what the batch file may name. The lookups list the host's folders
// as a DOS host would see them; text/files.h opens what they resolve.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

// What a DOS-style name resolves to on this host.
struct ResolvedName {
  enum class Kind { file, consoleDevice, keyboardDevice };
  Kind kind = Kind::file;
  std::string hostPath;  // for a file: the absolute host path
  // For a file whose last part is a name (not "." or ".."): the host folder
  // that holds it, and the last part in its upper-case 8.3 form, the name
  // the program gives the files it writes.
  std::string folder;
  std::string ownName;
  // For such a file: the name as the host spells it, for an outside program
  // to find it by: the folder parts, then `ownName`, the name the file is
  // written under. On a host whose names ignore case, the folders as given;
  // on one whose names do not, the folder parts as found on the host (with
  // "." and ".." resolved as the path was), joined by the host's
  // separator. Relative when the name is.
  std::string hostName;
};

// What a name is resolved for.
enum class Purpose { reading, writing };

// Resolves `name` by the naming rules; `purpose` decides whether a final
// part that no host entry matches gets its upper-case 8.3 name (writing) or
// is "File not found" (reading). Every lookup lists its folder afresh;
// FileTable::resolve keeps the listings of the run.
Result<ResolvedName> resolveName(std::string_view name, Purpose purpose);

// Brings one name part to the 8.3 form ("ABCDEFGHIJ" gives "ABCDEFGH.IJ");
// the fault is "Bad file name" for a part the rules refuse, a DOS device's
// name among them (isDeviceName).
Result<std::string> shortenPart(std::string_view part);

// Whether `part`, one part of a name, names a DOS device rather than a
// file: its characters before the point (whatever follows it) are CON, PRN,
// AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case. A DOS interpreter
// copies into such a name's device and reads from it without end, so the
// name rules refuse it ("Bad file name").
bool isDeviceName(std::string_view part);

// Whether the batch file may write `name` (a frame file, the variable
// file, the base name): "Bad file name" when any part holds a byte that a
// batch interpreter acts on there: one the name rules refuse (a "|" or a
// ">" would redirect a copy line, a "+" join files), a blank (which splits
// the line), or "%", "&" or "^" (expanded or obeyed wherever they stand),
// and when its own name is a DOS device's (isDeviceName). The drive's ":"
// is no part. The command text is the user's own and is not held to this.
Status batchFileMayName(std::string_view name);

// Where the file's own name, the last part, begins in `name`: after its
// last separator, or after a drive letter and its ":".
size_t ownNameStart(std::string_view name);

}  // namespace kvx
