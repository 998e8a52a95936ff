// The run's settings: file names, frame range and switches.
//
// The driver gives every field its default from the control file's name;
// the commands of the control file change them while it is read; after the
// frame-range check nothing changes them. Texts are upper case, because
// every control-file line is upper-cased before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

// The last frame that can be rendered: frame files carry a three-digit
// frame extension.
constexpr int16_t kLastFrame = 999;

struct RunSettings {
  std::string controlFileName;
  std::string baseName;
  std::string batchFileName;
  std::string sourceFileName;
  std::string frameFilePrefix;
  std::string variableFileName;
  std::string variableIndicator = "!";
  int16_t frames = 0;
  int16_t startFrame = 0;  // 0: no START= given
  int16_t stopFrame = 0;   // 0: no STOP= given
  int16_t skip = 1;
  std::string commandTemplate;
  bool errorsOff = false;
  bool commandVar = false;
  bool jumpStart = false;
  bool zip = false;
};

// Settings for the control file `controlFileName` (controlFileNameFor):
// baseName is the name up to the first "." of its last part, the file's
// own name (its folders kept whole, points and all), and the four derived
// names follow from it, so they lie beside the control file.
RunSettings defaultSettings(const std::string& controlFileName);

// The control file's name from the argument of a run (its command tail):
// without leading blanks, a to z in upper case, without a leading "./"
// (withoutCurrentFolder), and with ".KVX" added when the file's own name
// holds no "." (a point in a folder's name does not count).
std::string controlFileNameFor(std::string_view argument);

// The argument without a leading "./" or ".\" (the current folder, once or
// more, each with any separators that follow it), so that "./anim.kvx"
// names the control file as "anim.kvx" does. Kept whole when nothing would
// be left after the prefix.
std::string_view withoutCurrentFolder(std::string_view argument);

}  // namespace kvx
