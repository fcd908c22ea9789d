// How the program ends when no command's own status applies, and the check of standard output
// every command's status goes through.
#pragma once

namespace corvane::cli {

// Exit statuses of the program itself, which no command uses.
inline constexpr int kExitInternal = 70;     // an unexpected exception
inline constexpr int kExitOutOfMemory = 71;  // an allocation failed
inline constexpr int kExitNoOutput = 74;     // standard output cannot be written
// A command line the parser refuses, whatever the command.
inline constexpr int kExitCommandLine = 2;

// Checks that everything the command printed reached standard output. A command that did its
// work but could not print it (a full disk, a closed pipe) fails with kExitNoOutput; a command
// that failed keeps its own status, and the message says the output is incomplete too.
int Finish(int status);

// Tells the user that memory ran out, allocating nothing, and returns kExitOutOfMemory.
int OutOfMemory();

}  // namespace corvane::cli
