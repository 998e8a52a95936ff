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

// True when a control file can name something outside the current folder:
// it holds a path separator. Without one, every name (".." included, which
// is a folder and cannot be written) stays in the folder the run starts in.
bool mayLeaveFolder(std::string_view controlFile);

}  // namespace kvx::fuzz
