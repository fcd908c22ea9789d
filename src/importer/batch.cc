/*
 * Runs one conversion pass per batch input on several threads and records each outcome in its
 * item. Every worker writes only to the item at its own index, and the vector is not resized
 * meanwhile, so the items need no lock. The mutex serialises only the `finished` callback.
 */
#include "importer/batch.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "util/parallel.h"
#include "util/path_text.h"

namespace corvane::importer {

namespace {

// Converts one input of the batch into `item`.
void ConvertOne(const PassOptions& opts, const MakeItemFrontEnd& make_front_end, BatchItem& item) {
  const std::unique_ptr<ItemFrontEnd> fe = make_front_end(item);
  const PassResult outcome = RunPass(fe->pass_front_end(), opts);
  for (const std::filesystem::path& path : fe->written())
    item.recordings.push_back(PathToUtf8(path));
  if (outcome) {
    item.status = BatchItem::Status::kOk;
    return;
  }
  // Failed runs first because it sets the exit status and the error; for an input that is not EDF,
  // the error text is then replaced below.
  fe->Failed(outcome.error(), item);
  if (outcome.error().kind == FailureKind::kNoEdf) {
    item.status = BatchItem::Status::kSkipped;
    item.error = "not an EDF file (its version field is not \"0\").";
  } else {
    item.status = BatchItem::Status::kFailed;
  }
}

}  // namespace

void RunBatch(std::vector<BatchItem>& items, const PassOptions& opts, std::size_t workers,
              const MakeItemFrontEnd& make_front_end, const ItemFinished& finished) {
  std::mutex finishing;
  ForEachIndex(items.size(), workers == 0 ? UsefulThreads() : workers,
               [&](std::size_t i, std::size_t /*worker*/) {
                 ConvertOne(opts, make_front_end, items[i]);
                 // Taken after the conversion, so passes overlap while callbacks do not. A slow
                 // callback holds up other workers that are finishing.
                 std::lock_guard<std::mutex> lock(finishing);
                 if (finished) finished(items[i]);
               });
}

BatchCounts CountOutcomes(const std::vector<BatchItem>& items) {
  BatchCounts counts;
  for (const BatchItem& item : items) {
    // Each comparison adds 0 or 1; an item still pending counts nowhere.
    counts.converted += item.status == BatchItem::Status::kOk;
    counts.failed += item.status == BatchItem::Status::kFailed;
    counts.skipped += item.status == BatchItem::Status::kSkipped;
  }
  return counts;
}

}  // namespace corvane::importer
