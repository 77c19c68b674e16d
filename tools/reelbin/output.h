// Where the tool's outputs go, every write of them checked.
//
// "-" (or no path) is standard output. A path is followed through symbolic
// links to its target. A target that exists and is not a regular file (a
// device, a FIFO, a terminal, /dev/stdout) is written into directly, as a
// shell redirection writes; a regular file or a new name gets a temporary
// file beside it, renamed into place only when every byte is written, so a
// failed run leaves the old file whole. A read-only target is refused, as
// a shell redirection refuses it. Paths under /dev and /proc are always
// written into directly.
//
// A temporary is created exclusively, never through a link at its name, as
// ".NAME.reelbin-PID-RANDOM.tmp" beside its target, so that a later run can
// tell whose it is. SIGINT, SIGTERM and SIGHUP remove the temporaries
// before the signal ends the process.
#pragma once

#include <functional>
#include <string>

namespace rbtool {

// Writes text to path as above; false after a "reelbin: PATH: ..." message.
bool WriteOutput(const std::string& path, const std::string& text);

// text on standard output, checked; false after a message.
bool WriteStandardOutput(const std::string& text);

// Flushes and closes standard output once, at exit; false after a message
// when anything written to it was lost (a full disk, a closed pipe).
bool CloseStandardOutput();

// What names an output in messages: "standard output" for "-".
std::string OutputName(const std::string& path);

bool IsStandardStream(const std::string& path);

// Writes the output through a file that produce writes by name (a library
// that writes only files): a temporary beside the target where the output
// is renamed into place, else one in the temporary folder that is then
// copied to the output. produce returns false after its own message; the
// signals that remove temporaries wait while it runs, as the temporaries it
// makes itself are known only to it.
bool WriteOutputByName(const std::string& path, const std::function<bool(const std::string& file)>& produce);

// Signal handling for the whole run: SIGPIPE and SIGXFSZ ignored, so that a
// closed pipe or a file size limit is a write error with a message; SIGINT,
// SIGTERM and SIGHUP remove the temporaries first.
void HandleSignals();

// Whether the descriptor (0 standard input, 2 standard error) is a terminal.
bool IsTerminal(int descriptor);

// Standard input and output carry bytes as they are (Windows would turn
// LF into CR LF).
void SetBinaryStandardStreams();

}  // namespace rbtool
