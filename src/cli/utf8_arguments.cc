#include "cli/utf8_arguments.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace corvane::cli {

namespace {

#ifdef _WIN32
// Every argument of the UTF-16 command line, in UTF-8; empty when it cannot be read.
std::vector<std::string> WideArguments() {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    arg.resize(arg.size() - 1);  // the terminating NUL
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}
#else
std::vector<std::string> WideArguments() {
  return {};
}
#endif

}  // namespace

Utf8Arguments::Utf8Arguments(int argc, char** argv)
    : args_(WideArguments()), argc_(argc), argv_(argv) {
  if (args_.empty()) return;
  for (const std::string& a : args_) pointers_.push_back(const_cast<char*>(a.c_str()));
  argc_ = static_cast<int>(pointers_.size());
  pointers_.push_back(nullptr);
  argv_ = pointers_.data();
}

}  // namespace corvane::cli
