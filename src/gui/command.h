// Command: binds preset arguments to a handler so a button can call it with none of its own.
//
//   Command ok("udone", &udone, "OK", &loop, &marks);
//   ok();                      // udone("OK", &loop, &marks)
//
// Calling a binder calls the handler with the preset positional arguments first, then the
// call's own. CallWithKeywords() also passes a keyword mapping as the last argument: the
// call's keywords merged with the preset ones, a preset keyword winning over one of the same
// name given at the call.
//
// Each binder carries a distinct name: the handler's name, "_" and a running number that
// starts at 100 for the first binder made in the process. Copies of a binder keep its name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace corvane::gui {

using Keywords = std::map<std::string, std::string, std::less<>>;

// The next running number for a binder's name: 100, 101, ... Safe to call from any thread.
int NextCommandNumber();

// `Command` [product name]
template <typename Func, typename... Preset>
class Command {
 public:
  Command(std::string_view func_name, Func func, Preset... preset)
      : name_(std::string(func_name) + "_" + std::to_string(NextCommandNumber())),
        func_(std::move(func)),
        preset_(std::move(preset)...) {}

  const std::string& name() const { return name_; }

  // Sets the preset keywords handed on by CallWithKeywords().
  Command& WithKeywords(Keywords preset) {
    preset_keywords_ = std::move(preset);
    return *this;
  }
  const Keywords& preset_keywords() const { return preset_keywords_; }

  // func(preset..., args...)
  template <typename... Args>
  decltype(auto) operator()(Args&&... args) const {
    return std::apply(
        [&](const Preset&... preset) -> decltype(auto) {
          return std::invoke(func_, preset..., std::forward<Args>(args)...);
        },
        preset_);
  }

  // func(preset..., args..., merged keywords), where the preset keywords win over `given`.
  template <typename... Args>
  decltype(auto) CallWithKeywords(const Keywords& given, Args&&... args) const {
    Keywords merged = preset_keywords_;
    merged.insert(given.begin(), given.end());  // insert keeps an existing (preset) entry
    return std::apply(
        [&](const Preset&... preset) -> decltype(auto) {
          return std::invoke(func_, preset..., std::forward<Args>(args)..., std::as_const(merged));
        },
        preset_);
  }

 private:
  std::string name_;
  Func func_;
  std::tuple<Preset...> preset_;
  Keywords preset_keywords_;
};

template <typename Func, typename... Preset>
Command(std::string_view, Func, Preset...) -> Command<Func, Preset...>;

}  // namespace corvane::gui
