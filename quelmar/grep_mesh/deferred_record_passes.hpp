#pragma once

// The graphics, element and plain record passes for a caller that is handed its
// chunks one at a time and must let go of each before the next comes (a run
// visitor): a chunk, kept alive by the caller's shared buffer (which jobs of
// the caller's own may share), is selected at once, decoded on the pool
// while the caller goes on, and merged into the scan in the order the chunks
// came, so the scan is the one the one-call passes give. A chunk merges on
// the pool as soon as it and every chunk before it are decoded, beside the
// caller's selection of the next (a selection reads nothing a merge of its
// kind writes). At most `window` chunks, or chunks of `budget` bytes, wait
// at a time: a chunk larger than the budget is decoded and merged before
// the caller goes on.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "quelmar/grep_mesh/geometry_scan.hpp"

namespace quelmar {

struct PlainSelection;
class ElementIdWords;

// A chunk's bytes held apart from the visit that handed them over: the
// buffer that owns them and where in it they lie.
struct SharedChunk {
  std::shared_ptr<const void> owner;  // keeps `bytes` alive
  std::span<const std::uint8_t> bytes;
  // Kept until the chunk is merged, when the bytes are long gone: what
  // they decoded is held until then (a walk's FlightBudget ticket).
  std::shared_ptr<const void> until_merged;
  // Where the bytes lie in their stream, when the walk can find them again.
  std::shared_ptr<const PiecePlace> place;
};

class DeferredRecordPasses {
 public:
  DeferredRecordPasses(GeometryScan& scan, std::size_t window, std::size_t budget);
  ~DeferredRecordPasses();
  DeferredRecordPasses(const DeferredRecordPasses&) = delete;
  DeferredRecordPasses& operator=(const DeferredRecordPasses&) = delete;

  // `run_starts` for the first chunk of each run of frames: within a run
  // an element's first graphics record is the one taken, as for
  // `graphics_record_pass`.
  void add_graphics(SharedChunk chunk, std::span<const RecordSpan> records, bool run_starts);
  // Only once every graphics chunk is merged (`finish`): the selection reads
  // the graphics.
  void add_elements(SharedChunk chunk, std::span<const RecordSpan> records);
  // Only once every element chunk of the partition is merged, on an object
  // that is given plain chunks alone: the selection is made against the
  // scan as the first plain chunk finds it.
  void add_plain(SharedChunk chunk, std::span<const RecordSpan> records);
  // The same for a chunk whose records `find` gives: it runs on the pool,
  // and the selection with it (neither the element nor the plain selection
  // reads what a merge of its kind writes), so the caller goes on at once.
  using RecordFinder = std::function<std::vector<RecordSpan>(std::span<const std::uint8_t>)>;
  void add_elements(SharedChunk chunk, RecordFinder find);
  void add_plain(SharedChunk chunk, RecordFinder find);
  // The oldest chunk waiting decoded and merged, with those decoded after
  // it; nothing when none waits.
  void settle_oldest();
  // Every chunk added so far decoded and merged, in order.
  void finish();

 private:
  struct Pending;
  struct Merging;
  void start(std::shared_ptr<Pending> pending);
  // The merged chunks' groups waited for (their tasks have left) and let go.
  void release_retired();
  // The decoded chunks at the front, merged in order by whichever thread
  // gets the merge lock; `wait_for_lock` on the caller, which must make
  // progress, and not on the pool, where a thread that finds the lock taken
  // leaves the work to the holder.
  void merge_ready(bool wait_for_lock);
  bool front_decoded();

  GeometryScan& scan_;
  std::size_t window_;
  std::size_t budget_;
  std::unique_ptr<PlainSelection> plain_selection_;
  // The graphics records the current run has taken.
  std::unique_ptr<ElementIdWords> run_taken_;
  std::unique_ptr<Merging> merging_;
};

}  // namespace quelmar
