// Work spread over the processor's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace corvane {

// Calls fn(i, worker) once for every i < count, on up to `threads` threads at once (the calling
// thread is one of them), and returns when every call has returned. `worker` (< threads) names
// the thread making the call, so that each can keep buffers of its own. The calls must not
// depend on one another's order. When no further thread can be started the threads already
// running make the rest.
void ForEachIndex(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t i, std::size_t worker)>& fn);

// The number of threads worth running at once: the processor's cores, at least 1.
std::size_t UsefulThreads();

}  // namespace corvane
