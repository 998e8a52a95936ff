// Finding the program that a command's first word names, the one rule for
// every program that starts one: kvx-run and kvx-check for the render
// command, kvx (through the processes it starts) for its archiver.
//
// The folders of a PATH value are searched in order (an empty entry is the
// current folder), and after them the bundled folder: libexec/kvx of the
// installation the running program belongs to, found from the program's
// own location so that a moved installation still finds it. A program
// outside is therefore always found before the bundled one of that name.
// In each folder the word is tried as it is spelled, then, where the
// host's names keep case, ignoring ASCII case (the batch file's text is
// upper case: POVRAY finds povray); among names equal but for case the
// first in byte order is taken, so that the choice never depends on the
// order of a listing.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// The program's path ("folder/name"), or empty when no folder holds it.
std::string findProgram(std::string_view word, std::string_view searchPath);

// The value of PATH, or the usual system folders where it is not set.
std::string programSearchPath();

// The bundled folder as a host path; empty when the running program's
// location is unknown or its installation has no such folder (a build
// tree).
std::string bundledFolder();

// Puts the bundled folder at the end of this process's PATH (when there
// is one and PATH does not hold it yet), so that the programs it starts
// by name through the command interpreter find the bundled ones after
// every outside one.
void addBundledFolderToPath();

}  // namespace kvx
