// The stable code of every kind of finding, its severity and its texts.
//
// Codes never change meaning once given: KVX001 to KVX099 are the run's
// own messages (one per message a run prints), KVX101 to KVX199 the
// mistakes a run takes in silence, KVX201 to KVX299 notes. A code is what
// a suppression, --disable and --enable name, and what --explain explains.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control/messages.h"

namespace kvx::check {

enum class Severity { note, warning, error };

enum class Code : uint16_t {
  // The run's messages.
  commandExpected = 1,
  unknownCommand = 2,
  errorsParameter = 3,
  framesRange = 4,
  invalidStartFrame = 5,
  invalidStopFrame = 6,
  invalidSkip = 7,
  indicatorLength = 8,
  commandVarParameter = 9,
  jumpStartParameter = 10,
  zipParameter = 11,
  keyframedAlsoRepeating = 12,
  incompleteKeyframed = 13,
  keyRedefined = 14,
  tooManyKeys = 15,
  repeatingAlsoKeyframed = 16,
  incompleteRepeating = 17,
  tooManyVariables = 18,
  repeatingDefinedAgain = 19,
  startFollowsStop = 20,
  startOutOfRange = 21,
  stopOutOfRange = 22,
  unableToOpenControlFile = 23,
  unableToOpenSourceFile = 24,
  unableToCreateFrameFile = 25,
  diskFullWriting = 26,
  unableToWrite = 27,
  archiverFailed = 28,
  cannotUseVariableFile = 29,
  cannotCreateBatchFile = 30,
  batchFileInUse = 31,
  frameFileInUse = 32,
  // What a run takes in silence.
  unreadableNumber = 101,
  numberOutOf16Bits = 102,
  numberTooLarge = 103,
  notANumber = 104,
  numberWithTrailingText = 105,
  controlByte = 106,
  unknownMarker = 107,
  markerInLongerWord = 108,
  unusedVariable = 109,
  misspeltVariable = 110,
  keyAfterStop = 111,
  keyBeforeFrameOne = 112,
  constantVariable = 113,
  nameRefused = 114,
  nameShortened = 115,
  programNotFound = 116,
  commandCaseMatters = 117,
  archiverNotFound = 118,
  controlNameChanged = 119,
  staleBatchFile = 120,
  // Notes.
  runStopsHere = 201,
  staleFrameFiles = 202,
  templateLineFeeds = 203,
  unknownSuppressedCode = 204,
};

struct CodeInfo {
  Code code;
  Severity severity;     // as reported unless the run's message says otherwise
  std::string_view summary;      // one line, for the manual page and SARIF
  std::string_view explanation;  // what --explain prints after the summary
};

// Every code, in the order of their numbers.
std::span<const CodeInfo> allCodes();
const CodeInfo& infoOf(Code code);

// "KVX101".
std::string codeName(Code code);
// The code that `name` spells ("KVX101", "kvx101"), if there is one.
std::optional<Code> codeNamed(std::string_view name);

// The code of a message that a run prints.
Code codeOf(MessageId id);

}  // namespace kvx::check
