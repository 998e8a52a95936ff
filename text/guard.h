// What keeps the process safe from its surroundings.
//
// prepareProcess runs first in main, before any file is opened: standard
// input, output and error that are closed are opened on the null device,
// so that no file of the run takes their descriptors and receives console
// output; a broken pipe makes writes fail instead of ending the process;
// and SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows) are
// only noted. The run looks at interruptSignal between its steps and ends
// tidily: the frame file being written is dropped and the batch file left
// matching the frame files on disk.
#pragma once

namespace kvx {

void prepareProcess();

// The first interrupting signal received, 0 while none has been.
int interruptSignal();

}  // namespace kvx
