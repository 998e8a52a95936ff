// The messages a run prints about its control file and its files, each
// with an identifier.
//
// A message's form is its fixed text with "{}" where the run puts a name, a
// word or a number. It is written as pieces, the fixed texts between the
// places and each thing put in, every piece one console item, so that the
// console's row rule breaks a long message where it always has. A program
// that shows the messages in its own form (kvx-check) tells them apart by
// their identifier and takes their text from here, never the other way.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kvx {

class Console;

enum class MessageId : uint8_t {
  // Under the heading of a control-file line.
  commandExpected,
  unknownCommand,
  errorsParameter,
  framesRange,
  invalidStartFrame,
  invalidStopFrame,
  invalidSkip,
  indicatorLength,
  commandVarParameter,
  jumpStartParameter,
  zipParameter,
  keyframedAlsoRepeating,
  incompleteKeyframed,
  keyRedefined,
  tooManyKeys,
  repeatingAlsoKeyframed,
  incompleteRepeating,
  tooManyVariables,
  repeatingDefinedAgain,
  // Without a heading: each ends the run.
  startFollowsStop,
  startOutOfRange,
  stopOutOfRange,
  unableToOpenControlFile,
  unableToOpenSourceFile,
  unableToCreateFrameFile,
  diskFullWriting,
  unableToWrite,
  archiverFailed,
  cannotUseVariableFile,
  cannotCreateBatchFile,
  batchFileInUse,
  frameFileInUse,
};

// The form of a message: "Unknown command \"{}\"".
std::string_view messageForm(MessageId id);

// The message with `values` put in its places in order, as one text (the
// console line without the breaks of the row rule).
std::string messageText(MessageId id, std::initializer_list<std::string_view> values = {});

// Writes the message as console items, then a line end.
void writeMessage(Console& console, MessageId id,
                  std::initializer_list<std::string_view> values = {});

}  // namespace kvx
