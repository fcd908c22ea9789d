// corvane.import_edf: one pass of the conversion loop, with the details form answered from the
// keyword arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "python_front_end.h"

namespace corvane::python {

// import_edf's arguments, as text (paths UTF-8).
struct ImportArgs {
  std::vector<std::string> files;  // in channel order; an entry "DEBUG" is the debug switch
  std::optional<std::string> out;  // unset: the next free name in the store
  std::optional<std::string> root;
  DetailAnswers details;
  std::vector<std::string> channels;  // SPEC texts (sites/sites.h)
  std::optional<std::string> start;   // whole seconds or h:mm:ss
  std::optional<std::string> duration;
  bool split = false;
  bool patient_from_file = false;
  bool force = false;
  bool debug = false;
};

// The recordings written, in order. Throws ModuleError when nothing was written (or a split
// stopped part way), after the pass's lines and warnings reached Python. Call with the
// interpreter lock held; the pass itself runs without it.
std::vector<std::string> ImportEdf(ImportArgs args);

}  // namespace corvane::python
