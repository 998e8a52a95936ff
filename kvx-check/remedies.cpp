#include "kvx-check/remedies.h"

#include <utility>

namespace kvx::check {
namespace {

using C = Code;

constexpr std::pair<Code, std::string_view> kRemedies[] = {
    {C::commandExpected, "Write the line as a command (WORD=VALUE) or a variable line "
                         "beginning with the indicator, or make it a comment with \"/\"."},
    {C::unknownCommand, "Spell the command word as one of the run's commands (kvx-check "
                        "--fix repairs a word one edit away)."},
    {C::errorsParameter, "Write ERRORS=OFF, or leave the line out."},
    {C::framesRange, "Give FRAMES= a number from 1 to 999."},
    {C::invalidStartFrame, "Give START= a frame of 1 or more."},
    {C::invalidStopFrame, "Give STOP= a frame of 1 or more."},
    {C::invalidSkip, "Give SKIP= a value of 1 or more."},
    {C::indicatorLength, "Give VAR_CHAR= exactly one character."},
    {C::commandVarParameter, "Write COMMAND_VAR=ON, or leave the line out."},
    {C::jumpStartParameter, "Write JUMP_START=ON, or leave the line out."},
    {C::zipParameter, "Write ZIP=ON, or leave the line out."},
    {C::keyframedAlsoRepeating, "Give the REP line a variable name of its own."},
    {C::incompleteKeyframed, "Give the key line its frame and its value: !NAME FRAME VALUE."},
    {C::keyRedefined, "Leave out one of the two keys for the frame, or move it to its own frame."},
    {C::tooManyKeys, "Keep to 50 keys for a variable: leave out keys that lie on a straight "
                     "line between their neighbours."},
    {C::repeatingAlsoKeyframed, "Give the key line a variable name of its own."},
    {C::incompleteRepeating, "Write the line as !NAME REP START END PHASEVALUE PHASEFRAME STEPS."},
    {C::tooManyVariables, "Keep to 50 variables: join or leave out those the template does "
                          "not need."},
    {C::repeatingDefinedAgain, "Leave out one of the two REP lines."},
    {C::startFollowsStop, "Make START= no later than STOP= (and both within FRAMES=)."},
    {C::startOutOfRange, "Give START= a frame within FRAMES=, or raise FRAMES=."},
    {C::stopOutOfRange, "Give STOP= a frame within FRAMES=, or raise FRAMES=."},
    {C::unableToOpenControlFile, "Name a control file that exists, by a name the DOS rules "
                                 "accept, from the folder the run starts in."},
    {C::unableToOpenSourceFile, "Put the template beside the control file under its default "
                                "name, or name it with .000=."},
    {C::unableToCreateFrameFile, "Give .NNN= a prefix that names a folder that exists and may "
                                 "be written, and no file the run reads."},
    {C::diskFullWriting, "Free space on the disk, or render fewer frames at a time."},
    {C::unableToWrite, "Make the folder writable, or run where the files may be written."},
    {C::archiverFailed, "Check that pkzip runs and that the archive can be written."},
    {C::cannotUseVariableFile, "Give .VAR= a name of its own that the DOS rules accept and "
                               "no other file of the run has."},
    {C::cannotCreateBatchFile, "Give .BAT= a name that the DOS rules accept, in a folder that "
                               "exists, and that is neither the control file nor the template."},
    {C::batchFileInUse, "Wait for the other run to end, or give this run a batch file of its own."},
    {C::frameFileInUse, "Wait for the other run to end, or give this run frame files of its own "
                        "with .NNN=."},
    {C::unreadableNumber, "Write the number in digits, with an optional sign and point."},
    {C::numberOutOf16Bits, "Give a whole number from -32768 to 32767."},
    {C::numberTooLarge, "Give a value within the range of a 32-bit float."},
    {C::notANumber, "Write the number in digits; a word is read as 0."},
    {C::numberWithTrailingText, "Leave out what follows the number (kvx-check --fix writes a "
                                "letter O meant as a zero as 0)."},
    {C::controlByte, "Replace the tab or control byte with blanks."},
    {C::unknownMarker, "Spell the marker as a variable's name, define the variable, or leave "
                       "the word out of the template."},
    {C::markerInLongerWord, "Rename one of the two variables so that neither name begins the "
                            "other, or put a character that ends a name after the marker."},
    {C::unusedVariable, "Put the variable's marker into the template or the render command, "
                        "or leave the variable out."},
    {C::misspeltVariable, "Spell the name as the variable it was meant to be."},
    {C::keyAfterStop, "Move the key to a rendered frame, or raise STOP=."},
    {C::keyBeforeFrameOne, "Move the key to frame 1 or later."},
    {C::constantVariable, "Change SKIP= or the frame range so that the rendered frames show "
                          "the change, or give the keys one value."},
    {C::nameRefused, "Give the file a name of at most eight characters and an extension of "
                     "at most three, without the characters the DOS rules refuse."},
    {C::nameShortened, "Give the name in its 8.3 form, so that it says what the run uses."},
    {C::programNotFound, "Install the program, put its folder on PATH, or name it with its path."},
    {C::commandCaseMatters, "Run the batch file with kvx-run --control, or give the command "
                            "with kvx-run --command."},
    {C::archiverNotFound, "Install pkzip and pkunzip (or kvx's own, in libexec/kvx), or "
                          "leave ZIP=ON out."},
    {C::controlNameChanged, "Name the control file in its 8.3 form."},
    {C::staleBatchFile, "Run kvx again before rendering."},
    {C::runStopsHere, "Mend the error of this line; the findings after it are what a run "
                      "would meet next."},
    {C::staleFrameFiles, "Remove the frame files of the earlier run, or keep them out of what "
                         "takes every frame file."},
    {C::templateLineFeeds, "Save the template with CR LF line ends if its frame files should "
                           "have them."},
    {C::unknownSuppressedCode, "Name a code of kvx-check (kvx-check --explain tells them)."},
};

}  // namespace

std::string_view remedyOf(Code code) {
  for (const auto& [c, remedy] : kRemedies) {
    if (c == code) return remedy;
  }
  return {};
}

}  // namespace kvx::check
