// The program's arguments as UTF-8, whatever the platform hands a narrow program.
#pragma once

#include <string>
#include <vector>

namespace corvane::cli {

// On Windows the arguments come in the ANSI code page, which cannot spell every file name: they
// are taken from the UTF-16 command line instead, and the console is set to show UTF-8.
// Elsewhere they are the ones given, which are UTF-8 already.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);

  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int argc() const { return argc_; }
  char** argv() const { return argv_; }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
  int argc_;
  char** argv_;
};

}  // namespace corvane::cli
