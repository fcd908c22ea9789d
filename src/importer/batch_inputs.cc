/*
 * Expands the given paths into the flat, ordered list of batch inputs. Folders are walked depth
 * first, each folder's own files coming before those of its subfolders, and anything that is not a
 * folder is added as it stands.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "importer/batch.h"
#include "util/path_text.h"

namespace corvane::importer {

std::vector<BatchItem> CollectInputs(const std::vector<std::string>& paths, bool recursive) {
  namespace fs = std::filesystem;
  std::vector<BatchItem> items;
  const auto add = [&items](const fs::path& p) {
    BatchItem item;
    item.file = p;
    item.shown = PathToUtf8(p);
    items.push_back(std::move(item));
  };
  // Folders already walked, by their canonical path: a link back to a folder above ends there.
  std::set<fs::path> walked;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
    std::error_code cec;
    const fs::path canonical = fs::canonical(dir, cec);
    // The set is shared by all given paths, so a folder named twice is walked once, while a file
    // named twice is added twice. If no canonical path can be had, the walk goes on without this
    // check.
    if (!cec && !walked.insert(canonical).second) return;
    std::vector<fs::path> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code tec;
      if (it->is_directory(tec))
        folders.push_back(it->path());
      else
        files.push_back(it->path());
    }
    const auto by_name = [](const fs::path& a, const fs::path& b) {
      // Compares UTF-8 bytes, so "B.edf" sorts before "a.edf".
      return PathToUtf8(a.filename()) < PathToUtf8(b.filename());
    };
    std::sort(files.begin(), files.end(), by_name);
    std::sort(folders.begin(), folders.end(), by_name);
    for (const fs::path& f : files) add(f);
    if (recursive)
      for (const fs::path& d : folders) walk(d);
  };
  for (const std::string& given : paths) {
    const fs::path p = PathFromUtf8(given);
    std::error_code ec;
    if (fs::is_directory(p, ec))
      walk(p);
    else
      add(p);
  }
  return items;
}

}  // namespace corvane::importer
