// A name of the control file as the run's naming rules take it.
#pragma once

#include <string>
#include <string_view>

namespace kvx::check {

struct RunName {
  bool refused = false;  // the rules refuse a part (or the name's length)
  bool deviceName = false;  // refused: its own name is a DOS device's
  // Otherwise the name in upper case with its own name in the 8.3 form
  // that the run gives it (folder parts as given).
  std::string form;
};

RunName runName(std::string_view name);

}  // namespace kvx::check
