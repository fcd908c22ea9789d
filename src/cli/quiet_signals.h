// Signals that would end the program without a word.
#pragma once

namespace corvane::cli {

// Ignores the signals a failed write raises, so that the write fails with an error the program
// reports instead: SIGXFSZ over a file-size limit (ulimit -f; the write fails with EFBIG, which
// the writers report like any failed write), SIGPIPE on standard output piped into a program
// that has ended (EPIPE, which Finish reports). Nothing where the platform has neither.
void IgnoreQuietEndings();

}  // namespace corvane::cli
