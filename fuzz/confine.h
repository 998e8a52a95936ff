// Keeping generated control files from writing anywhere but their folder.
//
// A control file may name any path: "/DEV/VDA", "..\..\ETC\HOSTS", and the
// run creates or replaces what such a name resolves to. A process that runs
// generated or stored inputs therefore first moves into a private mount
// namespace in which every mount is read-only and opens no device, except
// the folders it names as writable. This takes root (or a kernel that lets
// the process make the namespace). When it cannot be done, confineWrites
// returns false and the caller must refuse every input that can name a
// path outside its own folder (see mayLeaveFolder).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::fuzz {

// Moves this process into a namespace where only `writable` (folders that
// exist) can be written, except what lies in `sealed` (folders within
// them), which is read-only but for what lies in `reopened` (folders
// within those). True when that is in force and checked.
bool confineWrites(const std::vector<std::string>& writable,
                   const std::vector<std::string>& sealed = {},
                   const std::vector<std::string>& reopened = {});

// A second view of the file system for the runs themselves, made from the
// confined one: the same, but with `harnessOnly` (the fuzzing engine's
// folders: its current folder, the corpus, the finds) read-only too, so
// that a run that names a path out of its box ("..\..\..\X") cannot write
// beside the corpus or the finds. True when both views are in place and
// checked; the process is left in the harness's view.
bool makeRunView(const std::vector<std::string>& harnessOnly);

// Moves the calling thread into the runs' view, or back into the
// harness's. Both are async-signal-safe, so that a handler of a crash or a
// timeout can go back before the fuzzing engine writes its find, and both
// leave the thread's current folder at the root. leaveRunView does nothing
// in a thread that is not in the runs' view.
bool enterRunView();
bool leaveRunView();
bool inRunView();

// True when a control file can name something outside the current folder:
// it holds a path separator. Without one, every name (".." included, which
// is a folder and cannot be written) stays in the folder the run starts in.
bool mayLeaveFolder(std::string_view controlFile);

}  // namespace kvx::fuzz
