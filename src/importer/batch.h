// Batch mode: every EDF file among a list of files and folders becomes a recording of its own,
// each converted by one pass with the same options, several passes at once. Free of any window
// toolkit and terminal: the caller supplies the front end of each input's pass and is told of
// each input as its pass ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importer/front_end.h"
#include "importer/pass.h"

namespace corvane::importer {

// One input of a batch and what became of it.
struct BatchItem {
  std::filesystem::path file;
  std::string shown;  // the path as given or found, UTF-8
  enum class Status { kPending, kOk, kFailed, kSkipped } status = Status::kPending;
  std::vector<std::string> recordings;  // every recording written, in order, UTF-8
  std::string error;                    // what happened, and what to do next, when not ok
  int exit = 0;                         // the status a single import of the input gives
  std::vector<std::string> notes;       // warnings of the pass
};

// The batch's inputs in order: a file as it is; a folder's files directly inside it in name
// order, then with `recursive` each subfolder's in name order. A path that names nothing is an
// input of its own, which fails as a single import of it would. `paths` are UTF-8.
std::vector<BatchItem> CollectInputs(const std::vector<std::string>& paths, bool recursive);

// The front end of one input's pass, made by the caller for that input. The pass runs with
// pass_front_end(), which answers as a single import of the input does and keeps what the pass
// tells (lines, warnings, failures) for the input instead of showing it at once.
class ItemFrontEnd {
 public:
  virtual ~ItemFrontEnd() = default;

  virtual FrontEnd& pass_front_end() = 0;

  // Every recording the pass wrote, in order.
  virtual std::vector<std::filesystem::path> written() const = 0;

  // After a pass that wrote nothing: sets item.exit and item.error from `failure`.
  virtual void Failed(const Failure& failure, BatchItem& item) = 0;
};

// Makes the front end of `item`'s pass; `item` lives until the pass has ended, so the front end
// may keep what the pass tells in it.
using MakeItemFrontEnd = std::function<std::unique_ptr<ItemFrontEnd>(BatchItem& item)>;

// Told of each input as soon as its pass has ended, one call at a time.
using ItemFinished = std::function<void(const BatchItem& item)>;

// Converts every input of `items`, each by one pass with `opts`, on up to `workers` passes at
// once (0: one per core). Every item leaves with a status other than kPending; an input that is
// not EDF is kSkipped. Passes side by side need no lock of their own: the store's names keep
// them apart (a name taken meanwhile moves on to the next free counter).
void RunBatch(std::vector<BatchItem>& items, const PassOptions& opts, std::size_t workers,
              const MakeItemFrontEnd& make_front_end, const ItemFinished& finished);

// How many inputs ended each way.
struct BatchCounts {
  std::size_t converted = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
};
BatchCounts CountOutcomes(const std::vector<BatchItem>& items);

// The line that tells the user of a finished input, without a line end: "IN → OUT, OUT", or
// "IN: failed: WHY" / "IN: skipped: WHY", each warning of the pass on a line of its own below.
std::string FinishedText(const BatchItem& item);

// The JSON Lines object of an input, with its line end: {"file", "status", "recordings",
// "error", "exit"}.
std::string ReportLine(const BatchItem& item);

}  // namespace corvane::importer
