// The render command as the user typed it. kvx stores COMMAND= upper-cased
// (DOS does not mind), so a case-sensitive renderer option or output name
// (povray's +Oorbit!ext.png, which becomes ORBIT007.PNG.png) comes out
// wrong. When the control file that wrote the batch file is at hand and
// its COMMAND= text, upper-cased and with its markers standing for what
// the batch file holds in their place, gives a frame's command, that frame
// runs the command in the typed case: the typed text with each marker
// replaced by the batch file's text for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvx::run {

// The text after `key` ("COMMAND=", ".000=") on the control file's last
// line that starts with it (ignoring case and leading blanks), if any.
std::optional<std::string> controlSetting(std::string_view controlBytes, std::string_view key);

// The COMMAND= text of a control file's bytes (its last COMMAND= line), if
// it has one.
std::optional<std::string> typedCommandText(std::string_view controlBytes);

// `batchCommand` in the case of `typed`, when `typed` gives it; nullopt
// when it does not.
std::optional<std::string> inTypedCase(std::string_view typed, std::string_view batchCommand);

}  // namespace kvx::run
