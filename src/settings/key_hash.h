// The hash of a key for the settings' lookup tables: SipHash-1-3 under a key drawn once per
// process, so that no settings file can be written to make its names collide.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::settings {

// SipHash with `c` rounds per word and `d` final rounds of `text` under the key (k0, k1).
std::uint64_t SipHash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::string_view text);

// SipHash-1-3 of `text` under this process's key. Never 0.
std::uint64_t KeyHash(std::string_view text);

}  // namespace corvane::settings
