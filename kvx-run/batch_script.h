// A batch file that KVX wrote, read into statements.
//
// The reader knows the lines KVX writes (the header with its dispatch, the
// frame blocks, the trailer) and nothing else: any other line is "not a KVX
// batch file". Control flow stays as the file spells it (labels, GOTO, IF
// tests of the arguments), so that the plan walks it the way a DOS command
// interpreter would. A frame block's command line is taken as it stands,
// since users edit it by hand; its other lines must name single files, so a
// name with a wildcard, or one that the archiver's line would take as an
// option, is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::run {

// One frame's block: how its frame file becomes the variable file, and the
// command that then renders it. Names are DOS-style, as the file holds them.
struct FrameBlock {
  int frame = 0;
  int line = 0;                // line of the block's first line
  bool fromArchive = false;    // del/pkunzip/ren rather than copy
  std::string frameFile;       // e.g. ANIM.007
  std::string variableFile;    // e.g. ANIM.VAR
  std::string archive;         // the pkunzip archive name (base name)
  std::string command;         // the command line without its indent
  bool typedCase = false;      // command put back in the control file's case (typed_command.h)
};

struct BatchStatement {
  enum class Kind {
    label,           // :NAME
    jump,            // GOTO NAME
    jumpIfArgument,  // IF {%N}=={TEXT} GOTO NAME
    render,          // a frame block
    echo,            // echo TEXT
    echoIfGiven,     // if not {%N}=={} echo TEXT
  };
  Kind kind = Kind::label;
  int line = 0;
  std::string name;   // label, or GOTO target
  int argument = 0;   // N of %N
  std::string text;   // compared text, or echo text
  int block = -1;     // index into BatchScript::blocks
};

struct BatchScript {
  std::vector<BatchStatement> statements;
  std::vector<FrameBlock> blocks;
};

struct ReadScript {
  BatchScript script;
  std::string error;  // "FILE:LINE: not a KVX batch file: ..." when it is not
  bool ok() const { return error.empty(); }
};

// Splits the file's bytes into lines: CR LF or LF ends a line, a Ctrl-Z ends
// the data.
std::vector<std::string> batchLines(std::string_view bytes);

// Reads the statements of `bytes`; `fileName` names the file in messages.
ReadScript readBatchScript(std::string_view bytes, const std::string& fileName);

}  // namespace kvx::run
