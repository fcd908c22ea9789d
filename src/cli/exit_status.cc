/*
 * Settles the process's exit status and reports on standard error, so a message can get out even
 * when standard output is what failed.
 */
#include "cli/exit_status.h"

#include <cstdio>
#include <cstring>

#include "cli/standard_output.h"

namespace corvane::cli {

int Finish(int status) {
  // Buffered text is flushed here, so a full disk may show up only at this call.
  const int failure = StandardOutputFailure();
  if (failure == 0) return status;
  std::fprintf(stderr,
               "corvane: standard output cannot be written: %s. What the command printed there "
               "is incomplete (files it wrote are complete); send its output to a disk with free "
               "space, or to a program that reads all of it.\n",
               failure == kFailedWithoutReason ? "a write failed" : std::strerror(failure));
  // After a failed write, status 0 becomes 74 while status 5 stays 5.
  return status == 0 ? kExitNoOutput : status;
}

int OutOfMemory() {
  // Nothing is allocated here: the message is a fixed text.
  std::fputs(
      "corvane: out of memory: the computer could not give the memory this command needs.\n"
      "Close other programs, or raise the memory limit (ulimit -v), and run it again. No file "
      "was changed.\n",
      stderr);
  return kExitOutOfMemory;
}

}  // namespace corvane::cli
