#include "control/settings.h"

namespace kvx {

RunSettings defaultSettings(const std::string& controlFileName) {
  RunSettings s;
  s.controlFileName = controlFileName;
  s.baseName = controlFileName.substr(0, controlFileName.find('.'));
  s.batchFileName = s.baseName + ".BAT";
  s.sourceFileName = s.baseName + ".000";
  s.frameFilePrefix = s.baseName + ".";
  s.variableFileName = s.baseName + ".VAR";
  return s;
}

}  // namespace kvx
