#include "kvx-check/lsp/command_help.h"

#include <utility>

#include "output/frame_context.h"

namespace kvx::check::lsp {
namespace {

constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
    {"ERRORS", "`ERRORS=OFF`: from this line on, errors no longer end the run; it goes on "
               "with the next line. Fatal errors still end it."},
    {".BAT", "`.BAT=NAME`: the batch file that runs the render command for every rendered "
             "frame. By default the control file's base name with `.BAT`."},
    {".000", "`.000=NAME`: the source file (template) copied into every frame file with its "
             "markers replaced. By default the base name with `.000`."},
    {".NNN", "`.NNN=PREFIX`: the frame files' names, this prefix followed by the frame's "
             "three-digit extension. By default the base name and `.`."},
    {".VAR", "`.VAR=NAME`: the variable file the batch file fills with each frame's file "
             "before the render command. By default the base name with `.VAR`."},
    {"FRAMES", "`FRAMES=N`: the number of frames, 1 to 999."},
    {"START", "`START=N`: the first frame rendered (by default 1)."},
    {"STOP", "`STOP=N`: the last frame rendered (by default the last frame, `FRAMES=`)."},
    {"SKIP", "`SKIP=N`: render every N-th frame, counted from frame 1 (by default 1)."},
    {"VAR_CHAR", "`VAR_CHAR=C`: the variable indicator, the one character that begins "
                 "every variable's name and the built-in markers (by default `!`)."},
    {"COMMAND", "`COMMAND=TEXT`: the render command the batch file runs for every rendered "
                "frame, the rest of the line (upper-cased, as every line)."},
    {"COMMAND_VAR", "`COMMAND_VAR=ON`: the built-in markers (`!FRAME`, `!EXT`, `!ASCII`) "
                    "are replaced in the render command too."},
    {"JUMP_START", "`JUMP_START=ON`: the batch file takes a start and a stop frame as its "
                   "arguments and renders only those frames."},
    {"ZIP", "`ZIP=ON`: every frame file is moved into an archive named by the base name as "
            "it is written; the batch file takes it out again before its command."},
};

}  // namespace

std::string_view commandHelp(std::string_view word) {
  for (const auto& [name, help] : kCommands) {
    if (name == word) return help;
  }
  return {};
}

std::string_view builtInMarkerHelp(std::string_view word) {
  if (word == kFrameMarker) return "The frame number: 1 to 999.";
  if (word == kExtensionMarker) return "The frame's three-digit extension: 001 to 999.";
  if (word == kAsciiMarker) {
    return "The character whose code is the frame number, from frame 64 to 254; at other "
           "frames it stays as it is.";
  }
  return {};
}

}  // namespace kvx::check::lsp
