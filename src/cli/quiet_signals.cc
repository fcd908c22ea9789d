/*
 * Changes process-wide signal handling, so main calls it before anything is written.
 */
#include "cli/quiet_signals.h"

#include <csignal>

namespace corvane::cli {

void IgnoreQuietEndings() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace corvane::cli
