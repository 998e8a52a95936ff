#include "kvx-check/codes.h"

#include <cstdio>

namespace kvx::check {
namespace {

using S = Severity;

constexpr CodeInfo kCodes[] = {
    {Code::commandExpected, S::error, "a line that is neither a command nor a variable",
     "The line's first word holds no \"=\" and does not begin with the variable indicator. "
     "A run prints \"Command expected!\" and ends there unless ERRORS=OFF was given."},
    {Code::unknownCommand, S::error, "a command word the run does not know",
     "The word before the \"=\" is none of the run's commands. A run prints \"Unknown "
     "command\" and ends unless ERRORS=OFF was given. When the word is one edit from a "
     "command word, the check names it and offers the repair."},
    {Code::errorsParameter, S::error, "ERRORS= given something other than OFF",
     "ERRORS= only takes OFF. Any other parameter is an error of the run."},
    {Code::framesRange, S::error, "FRAMES= outside 1 to 999",
     "The number of frames must lie between 1 and 999: every frame file carries its frame "
     "number as a three-digit extension."},
    {Code::invalidStartFrame, S::error, "START= given a frame below 1",
     "The start frame must be 1 or more."},
    {Code::invalidStopFrame, S::error, "STOP= given a frame below 1",
     "The stop frame must be 1 or more."},
    {Code::invalidSkip, S::error, "SKIP= given a value below 1",
     "The frame-skip value must be 1 or more: every SKIP-th frame is rendered, counted "
     "from frame 1."},
    {Code::indicatorLength, S::error, "VAR_CHAR= given other than one character",
     "The variable indicator must be exactly one character; with another length no line "
     "defines a variable and no marker is replaced."},
    {Code::commandVarParameter, S::error, "COMMAND_VAR= given something other than ON",
     "COMMAND_VAR= only takes ON."},
    {Code::jumpStartParameter, S::error, "JUMP_START= given something other than ON",
     "JUMP_START= only takes ON."},
    {Code::zipParameter, S::error, "ZIP= given something other than ON", "ZIP= only takes ON."},
    {Code::keyframedAlsoRepeating, S::error, "a keyframed variable defined as repeating",
     "A variable is keyframed from its first definition line on; a later REP line for it "
     "is an error of the run."},
    {Code::incompleteKeyframed, S::error, "a key line without its frame and value",
     "A keyframed definition line needs two parameters: the frame and the value."},
    {Code::keyRedefined, S::warning, "a key frame given twice",
     "A second value for the same frame of a keyframed variable replaces the first; the run "
     "warns and goes on."},
    {Code::tooManyKeys, S::error, "more than 50 keys for one variable",
     "A keyframed variable holds at most 50 keys. The run cannot continue."},
    {Code::repeatingAlsoKeyframed, S::error, "a repeating variable given a key",
     "A variable is repeating from its first definition line on; a later key line for it is "
     "an error of the run."},
    {Code::incompleteRepeating, S::error, "a REP line without its six parameters",
     "A repeating definition needs REP, the start value, the end value, the phase value, "
     "the phase frame and the number of steps."},
    {Code::tooManyVariables, S::error, "more than 50 variables",
     "The run holds at most 50 variables. It cannot continue."},
    {Code::repeatingDefinedAgain, S::warning, "a repeating variable defined twice",
     "A second REP line for a variable replaces the first; the run warns and goes on."},
    {Code::startFollowsStop, S::error, "the start frame lies after the stop frame",
     "After reading, the start frame must not lie after the stop frame. The check says "
     "which commands gave the two."},
    {Code::startOutOfRange, S::error, "the start frame lies beyond FRAMES=",
     "The start frame must not lie after the last frame."},
    {Code::stopOutOfRange, S::error, "the stop frame lies beyond FRAMES=",
     "The stop frame must not lie after the last frame."},
    {Code::unableToOpenControlFile, S::error, "the control file cannot be opened",
     "The name is taken as kvx takes it: \".KVX\" is added when the file's own name holds no "
     "\".\", and the DOS name rules give its 8.3 form. The check says why when the rules "
     "refuse or change the name."},
    {Code::unableToOpenSourceFile, S::error, "the source file (template) cannot be opened",
     "The first rendered frame opens the source file named by .000= (by default the base "
     "name with \".000\"). The run ends there."},
    {Code::unableToCreateFrameFile, S::error, "a frame file cannot be created",
     "The frame file's name is refused, or it cannot be written."},
    {Code::diskFullWriting, S::error, "a file could not be written whole (disk full)",
     "The disk or a quota was full while the run wrote a file."},
    {Code::unableToWrite, S::error, "a file could not be written", "A write of the run failed."},
    {Code::archiverFailed, S::error, "the archiver failed on a frame file",
     "With ZIP=ON every frame file is moved into the archive by pkzip; its failure ends the "
     "run."},
    {Code::cannotUseVariableFile, S::error, "the variable file cannot be used",
     "The variable file's name is refused, or names another file of the run."},
    {Code::cannotCreateBatchFile, S::error, "the batch file cannot be created",
     "The batch file's name is refused by the DOS name rules, leads nowhere, or names the "
     "control file or the source file, which the run never writes over."},
    {Code::batchFileInUse, S::error, "another run holds the batch file",
     "Two runs naming one batch file at once would mix their output; the second is refused."},
    {Code::frameFileInUse, S::error, "another run holds a frame file",
     "Two runs writing the same frame file names at once would mix their frames; the run "
     "that comes to a frame file the other has written or is writing is refused there."},
    {Code::unreadableNumber, S::warning, "a number the run cannot read",
     "The number reader fails on the text, so the run ignores the assignment and keeps the "
     "value it had before."},
    {Code::numberOutOf16Bits, S::warning, "a whole number outside -32768 to 32767",
     "Frames, counts and settings are 16-bit numbers; a value that does not fit is ignored "
     "and the setting keeps its value."},
    {Code::numberTooLarge, S::warning, "a value too large for a 32-bit float",
     "Animation values are 32-bit floats; a larger number is ignored and the value kept."},
    {Code::notANumber, S::warning, "a word that is not a number reads as 0",
     "The number reader takes a word that begins with no digit, sign or point as 0."},
    {Code::numberWithTrailingText, S::warning, "characters after a number are ignored",
     "The number reader stops at the first character that cannot continue a number and "
     "ignores the rest of the word: \"3O\" reads as 3. When the rest is the letter O written "
     "for the digit 0, the check offers the repair."},
    {Code::controlByte, S::warning, "a tab or control byte in a line",
     "Only the blank (code 32) separates words and is trimmed. A tab or another control byte "
     "stays part of the word it stands in, or goes into the render command as it stands."},
    {Code::unknownMarker, S::warning, "a marker in the template that names no variable",
     "A word of the template that begins with the variable indicator but names no variable "
     "stays in the frame file as it is. When it is one edit from a variable's marker, the "
     "check offers the repair."},
    {Code::markerInLongerWord, S::warning, "a marker that begins a longer word",
     "Markers are replaced wherever their text stands, also at the start of a longer word: "
     "!X in !XPOS is replaced, leaving POS after the value."},
    {Code::unusedVariable, S::warning, "a variable that no marker uses",
     "Neither the template nor the render command holds the variable's marker, so its "
     "values go nowhere."},
    {Code::misspeltVariable, S::warning, "a variable defined once, near another's name",
     "A variable defined on one line only whose name is one or two edits from another "
     "variable's is most likely a misspelling: it made a new variable."},
    {Code::keyAfterStop, S::warning, "a key after the stop frame",
     "A key that lies after the stop frame is never reached: the values only move toward it."},
    {Code::keyBeforeFrameOne, S::warning, "a key before frame 1",
     "Frames start at 1; a key before it is never shown, and without a key at frame 1 the "
     "variable holds its lowest key's value up to its next key."},
    {Code::constantVariable, S::warning, "a keyframed variable that never changes on screen",
     "The keys differ, but every rendered frame shows the same value (SKIP= or the frame "
     "range pass over the change)."},
    {Code::nameRefused, S::error, "a file name the DOS name rules refuse",
     "The run's names follow the DOS 8.3 rules; this name is refused, so the run cannot "
     "create or open the file."},
    {Code::nameShortened, S::warning, "a file name the DOS name rules shorten",
     "The DOS 8.3 rules cut a name part to 8 characters and an extension to 3; the run uses "
     "the shortened name."},
    {Code::programNotFound, S::warning, "the render command's program is not on PATH",
     "The batch file runs the command's first word; no program of that name (ignoring case) "
     "is on PATH, and it is none of the command interpreter's own words."},
    {Code::commandCaseMatters, S::warning, "the render command's case matters to its program",
     "kvx stores COMMAND= in upper case, which a DOS program does not mind. A program of a "
     "case-sensitive host reads povray's +Oorbit.png as +OORBIT.PNG and names its output in "
     "upper case, and a file name typed in lower case reaches it as a name the folder does "
     "not hold. kvx-run runs the command in the case typed when it finds the control file: "
     "beside the batch file, with the batch file's own name and .KVX, or named by --control. "
     "The check warns only where kvx-run would not find it there; then run the batch file "
     "with kvx-run --control, or give the command with kvx-run --command."},
    {Code::archiverNotFound, S::error, "ZIP=ON but the archiver cannot be found",
     "With ZIP=ON the run moves every frame file into the archive with pkzip, and the batch "
     "file takes it out with pkunzip; both are looked for as kvx and kvx-run look for a "
     "program, on PATH and then in the installed libexec/kvx. Without pkzip the run ends at "
     "its first rendered frame (an error). Without pkunzip alone it is a warning: the batch "
     "file's pkunzip lines fail, while kvx-run takes the frame files out with unzip."},
    {Code::controlNameChanged, S::warning, "the control file's name is changed by the name rules",
     "The run opens the control file, and names the files it writes, by the 8.3 form of the "
     "name given: an extension of more than three characters is cut to three, so the run "
     "reads another file than the one named (ORBIT.CONTROL opens ORBIT.CON). The check gives "
     "the name as the run uses it. A name the rules refuse cannot be opened at all, which "
     "the run's own message (KVX023) tells, with its reason."},
    {Code::staleBatchFile, S::warning, "the batch file is older than the control file or template",
     "The batch file and its frame files were made from an older control file or template: "
     "rendering it renders the old animation, which kvx-run refuses without --stale. Run kvx "
     "again."},
    {Code::runStopsHere, S::note, "a run stops at this line",
     "An error of this line ends a run (without ERRORS=OFF); the check reads on to show "
     "every finding."},
    {Code::staleFrameFiles, S::note, "frame files of an earlier run beyond this run's frames",
     "Frame files that this run does not write stand in the folder. A renderer or archiver "
     "that takes every frame file would take them as well."},
    {Code::templateLineFeeds, S::note, "a template whose lines end in LF alone",
     "A line of the template ends at a CR; LF alone is an ordinary byte, so a template with "
     "LF line ends is read as one line. Lines and columns of the template's findings are "
     "counted at LF, as an editor shows them. A frame file ends as the template does: its "
     "LFs stay as they stand, and a template read as one line whose last byte is no LF gets "
     "a LF after it."},
    {Code::unknownSuppressedCode, S::note, "a suppression comment names no code",
     "A \"/ kvx-check: disable=\" or \"disable-file=\" comment names a word that is no code of "
     "kvx-check; it silences nothing."},
};

// Pairs two numberings that must not be mixed: the ids of the messages count from 0, the codes
// from 1. The names agree, but a cast from one to the other would be off by one.
struct MessageCode {
  MessageId id;
  Code code;
};

constexpr MessageCode kMessageCodes[] = {
    {MessageId::commandExpected, Code::commandExpected},
    {MessageId::unknownCommand, Code::unknownCommand},
    {MessageId::errorsParameter, Code::errorsParameter},
    {MessageId::framesRange, Code::framesRange},
    {MessageId::invalidStartFrame, Code::invalidStartFrame},
    {MessageId::invalidStopFrame, Code::invalidStopFrame},
    {MessageId::invalidSkip, Code::invalidSkip},
    {MessageId::indicatorLength, Code::indicatorLength},
    {MessageId::commandVarParameter, Code::commandVarParameter},
    {MessageId::jumpStartParameter, Code::jumpStartParameter},
    {MessageId::zipParameter, Code::zipParameter},
    {MessageId::keyframedAlsoRepeating, Code::keyframedAlsoRepeating},
    {MessageId::incompleteKeyframed, Code::incompleteKeyframed},
    {MessageId::keyRedefined, Code::keyRedefined},
    {MessageId::tooManyKeys, Code::tooManyKeys},
    {MessageId::repeatingAlsoKeyframed, Code::repeatingAlsoKeyframed},
    {MessageId::incompleteRepeating, Code::incompleteRepeating},
    {MessageId::tooManyVariables, Code::tooManyVariables},
    {MessageId::repeatingDefinedAgain, Code::repeatingDefinedAgain},
    {MessageId::startFollowsStop, Code::startFollowsStop},
    {MessageId::startOutOfRange, Code::startOutOfRange},
    {MessageId::stopOutOfRange, Code::stopOutOfRange},
    {MessageId::unableToOpenControlFile, Code::unableToOpenControlFile},
    {MessageId::unableToOpenSourceFile, Code::unableToOpenSourceFile},
    {MessageId::unableToCreateFrameFile, Code::unableToCreateFrameFile},
    {MessageId::diskFullWriting, Code::diskFullWriting},
    {MessageId::unableToWrite, Code::unableToWrite},
    {MessageId::archiverFailed, Code::archiverFailed},
    {MessageId::cannotUseVariableFile, Code::cannotUseVariableFile},
    {MessageId::cannotCreateBatchFile, Code::cannotCreateBatchFile},
    {MessageId::batchFileInUse, Code::batchFileInUse},
    {MessageId::frameFileInUse, Code::frameFileInUse},
};

constexpr bool messagesInOrder() {
  for (size_t i = 0; i < std::size(kMessageCodes); ++i) {
    if (static_cast<size_t>(kMessageCodes[i].id) != i) return false;
  }
  return std::size(kMessageCodes) == static_cast<size_t>(MessageId::frameFileInUse) + 1;
}
static_assert(messagesInOrder(), "every run message has its code, in the order of MessageId");

// Tests that the numbers rise strictly from row to row, which rules out both a wrong order and a
// code listed twice. Gaps pass, as they must between the groups (31 is followed by 101, 119 by
// 201), so a new enumerator needs its row added along with it.
constexpr bool codesInOrder() {
  // Starts at 1 because each row is compared with the one before it; row 0 has none.
  for (size_t i = 1; i < std::size(kCodes); ++i) {
    // Scoped enumerators compare by their underlying numbers, so no cast is needed. Equality
    // counts as a failure too, which is what catches a doubled row.
    if (kCodes[i - 1].code >= kCodes[i].code) return false;
  }
  return true;
}
static_assert(codesInOrder(), "kCodes lists every code once, in the order of their numbers");

}  // namespace

// The span points at the constant table itself, so it stays valid for the whole program and copies
// nothing. Its order is the one asserted above, and callers need not sort it.
std::span<const CodeInfo> allCodes() { return kCodes; }

// Searches row by row, because the gaps in the numbering rule out using the number as an index.
// The reference leads into the constant table, so callers may keep it.
const CodeInfo& infoOf(Code code) {
  for (const CodeInfo& info : kCodes) {
    if (info.code == code) return info;
  }
  // Reached only for a value without a row, such as a number cast to Code. A reference must refer
  // to something, so the first row, that of commandExpected, stands in; a caller that cannot vouch
  // for its number should go through codeNamed, which reports a miss.
  return kCodes[0];
}

// Pads the number to three digits, so 4 becomes "KVX004" and 101 becomes "KVX101". The fixed width
// matters to codeNamed, which takes exactly six characters: every code in the table survives the
// way there and back.
std::string codeName(Code code) {
  // Room to spare: a 16-bit code has at most five digits, which with "KVX" and the closing zero
  // makes nine bytes.
  char name[16];
  // The cast is needed because a scoped enumerator does not turn into an integer by itself, and %u
  // expects an unsigned int.
  std::snprintf(name, sizeof name, "KVX%03u", static_cast<unsigned>(code));
  return name;
}

// Accepts the three letters in either case followed by exactly three digits, with no blanks around
// them, and then only if the table holds the number. So "kvx101" gives unreadableNumber, while
// "KVX1", "KVX0101" and "KVX032" give nothing.
std::optional<Code> codeNamed(std::string_view name) {
  // Must come first: the loops below index up to position 5 without looking at the length again.
  if (name.size() != 6) return std::nullopt;
  for (size_t i = 0; i < 3; ++i) {
    // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, 'k' (0x6B) into 'K'
    // (0x4B), and leaves capitals alone. No other byte becomes one of these three letters, so
    // digits and punctuation still fail.
    if ((name[i] & ~0x20) != "KVX"[i]) return std::nullopt;
  }
  unsigned number = 0;
  for (size_t i = 3; i < 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    // Builds the number digit by digit: "107" goes through 1 and 10 to 107. Three digits end at
    // 999 at most, so nothing can overflow.
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  for (const CodeInfo& info : kCodes) {
    if (static_cast<unsigned>(info.code) == number) return info.code;
  }
  return std::nullopt;
}

// A direct index, which holds for the ids from 0 to batchFileInUse. An id cast from some other
// number would read outside the array, as nothing is tested here.
Code codeOf(MessageId id) { return kMessageCodes[static_cast<size_t>(id)].code; }

}  // namespace kvx::check
