// What every test program shares: scratch folders, file bytes, line ends.
//
// Scratch folders live under the build tree (or $KVX_TEST_SCRATCH when
// set), never straight in /tmp, and each case removes its own.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kvx::support {

// The whole file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes `bytes` as the whole file; throws when it cannot.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// Lines joined, each followed by CR LF.
std::string crlf(std::initializer_list<std::string_view> lines);

// The folder every scratch folder is made in: $KVX_TEST_SCRATCH when set,
// otherwise test-scratch/ in the build tree (made when missing).
std::filesystem::path scratchRoot();
// A fresh, empty folder under scratchRoot() whose name begins with
// `prefix`; its absolute path. Throws when it cannot be made.
std::string makeScratchFolder(std::string_view prefix);
// Removes `path` and everything below it, folders without write or search
// permission included.
void removeTree(const std::string& path);

// Makes a private full device (every write to it fails with ENOSPC) at
// `path`, a character device node like the system's, for a test that needs
// a disk that is full from its first byte. Tests never open anything under
// /dev for writing. False when it cannot be made or does not act as one
// there (not root, no right to make nodes, a file system mounted without
// devices): the test skips then.
bool makeFullDevice(const std::filesystem::path& path);
// Whether makeFullDevice works in scratch folders (tried once).
bool scratchTakesFullDevices();

// Whether new files in scratch folders can be written without a name (a
// Linux file system that allows it, with /proc mounted), as kvx then
// writes its frame files.
bool scratchTakesUnnamedFiles();

}  // namespace kvx::support
