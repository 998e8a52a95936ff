#include "control/messages.h"

#include <array>
#include <cstddef>

#include "text/console.h"

namespace kvx {
namespace {

struct MessageEntry {
  MessageId id;
  std::string_view form;
};

// Every message, in the order of the identifiers.
constexpr MessageEntry kMessages[] = {
    {MessageId::commandExpected, "Command expected!"},
    {MessageId::unknownCommand, "Unknown command \"{}\""},
    {MessageId::errorsParameter, "ERRORS= command only accepts OFF as a parameter."},
    {MessageId::framesRange, "Number of frames must be between 1 and 999, inclusive."},
    {MessageId::invalidStartFrame, "Invalid start frame."},
    {MessageId::invalidStopFrame, "Invalid stop frame."},
    {MessageId::invalidSkip, "Invalid frame-skip value."},
    {MessageId::indicatorLength, "Variable indicator must be a single character."},
    {MessageId::commandVarParameter, "The COMMAND_VAR= command only accepts ON as a parameter."},
    {MessageId::jumpStartParameter, "The JUMP_START= command only accepts ON as a parameter."},
    {MessageId::zipParameter, "The ZIP= command only accepts ON as a parameter."},
    {MessageId::keyframedAlsoRepeating, "Keyframed variable {} also used as repeating variable."},
    {MessageId::incompleteKeyframed,
     "Incomplete keyframed variable definition (requires 2 parameters)."},
    {MessageId::keyRedefined, "WARNING: Variable {} value at frame{} redefined."},
    {MessageId::tooManyKeys, "Exceeded maximum number of keys. Cannot continue."},
    {MessageId::repeatingAlsoKeyframed, "Repeating variable {} also used as keyframed variable."},
    {MessageId::incompleteRepeating,
     "Incomplete repeating variable definition (requires 6 parameters)."},
    {MessageId::tooManyVariables, "Exceeded maximum number of variables. Cannot continue."},
    {MessageId::repeatingDefinedAgain, "WARNING: Repeating variable {} defined more than once."},
    {MessageId::startFollowsStop, "ERROR: Start frame follows stop frame."},
    {MessageId::startOutOfRange, "ERROR: Start frame is out of range."},
    {MessageId::stopOutOfRange, "ERROR: Stop frame is out of range."},
    {MessageId::unableToOpenControlFile, "ERROR: Unable to open {}"},
    {MessageId::unableToOpenSourceFile, "ERROR: Unable to open source file {}"},
    {MessageId::unableToCreateFrameFile, "ERROR: Unable to create frame file {}"},
    {MessageId::diskFullWriting, "ERROR: Disk full writing {}{}"},
    {MessageId::unableToWrite, "ERROR: Unable to write {}{}"},
    {MessageId::archiverFailed, "ERROR: Archiver failed on frame file {} ({})"},
    {MessageId::cannotUseVariableFile, "ERROR: Cannot use variable file {}"},
    {MessageId::cannotCreateBatchFile, "ERROR: Cannot create batch file {}"},
    {MessageId::batchFileInUse, "ERROR: Batch file {} is in use by another run"},
    {MessageId::frameFileInUse, "ERROR: Frame file {} is in use by another run"},
};

// Compares each entry's identifier with its position. A form added or moved out of step with
// MessageId stops the build instead of printing another message's text.
constexpr bool inOrder() {
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    if (static_cast<size_t>(kMessages[i].id) != i) return false;
  }
  return true;
}
static_assert(inOrder(), "kMessages lists every message in the order of MessageId");

// Calls `piece` with each piece of the message, empty ones left out.
template <class Piece>
void forEachPiece(MessageId id, std::initializer_list<std::string_view> values, Piece piece) {
  // Walks the form from place to place. "ERROR: Disk full writing {}{}" with "OUT" and ".001"
  // gives three pieces: the fixed text, "OUT" and ".001"; the empty text between the two places is
  // dropped.
  std::string_view rest = messageForm(id);
  const std::string_view* value = values.begin();
  for (;;) {
    const size_t place = rest.find("{}");
    // With no place left, find gives npos and substr takes the whole remainder, so the closing
    // text is passed on before the return below.
    const std::string_view fixed = rest.substr(0, place);
    if (!fixed.empty()) piece(fixed);
    if (place == std::string_view::npos) return;
    // A place without a value is left blank, and values beyond the last place are ignored.
    if (value != values.end()) {
      if (!value->empty()) piece(*value);
      ++value;
    }
    rest.remove_prefix(place + 2);
  }
}

}  // namespace

// Indexes without a bounds check, so the identifier must be one that has an entry in kMessages.
std::string_view messageForm(MessageId id) { return kMessages[static_cast<size_t>(id)].form; }

// Joins the pieces without a line end, which suits a log entry.
std::string messageText(MessageId id, std::initializer_list<std::string_view> values) {
  std::string text;
  forEachPiece(id, values, [&](std::string_view piece) { text += piece; });
  return text;
}

// Every piece must stay a separate write: joining them first would change where the console's row
// rule breaks a long message.
void writeMessage(Console& console, MessageId id, std::initializer_list<std::string_view> values) {
  forEachPiece(id, values, [&](std::string_view piece) { console.write(piece); });
  console.lineEnd();
}

}  // namespace kvx
