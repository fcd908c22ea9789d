// Nodes that are not regular files, for the tests of what a writer refuses to replace. POSIX
// only.
#pragma once

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::testing {

// Makes a socket file at `path`; false when that cannot be done here.
inline bool MakeSocket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return false;
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return bound;
}

// The node at `path` as it stands (not through a link): its type and, for a link, its target.
inline std::string NodeOf(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  std::string node = std::to_string(static_cast<int>(st.type()));
  if (st.type() == std::filesystem::file_type::symlink)
    node += " -> " + std::filesystem::read_symlink(path, ec).string();
  return node;
}

}  // namespace corvane::testing
#endif
