// Where the tool's outputs go, every write of them checked.
//
// "-" (or no path) is standard output. A path is followed through symbolic
// links to its target. A target that exists and is not a regular file (a
// device, a FIFO, a terminal, /dev/stdout) is written into directly, as a
// shell redirection writes; a regular file or a new name gets a temporary
// file beside it, renamed into place only when every byte is written, so a
// failed run leaves the old file whole. Paths under /dev and /proc are
// always written into directly.
#pragma once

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

// A name for a temporary file: path plus a suffix of this process's own.
std::string TemporaryName(const std::string& path);

// Whether the descriptor (0 standard input, 2 standard error) is a terminal.
bool IsTerminal(int descriptor);

// Standard input and output carry bytes as they are (Windows would turn
// LF into CR LF).
void SetBinaryStandardStreams();

}  // namespace rbtool
