#include "quelmar/grep_mesh/deferred_record_passes.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <oneapi/tbb/task_group.h>

#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {

struct DeferredRecordPasses::Pending {
  std::uint32_t kind = 0;
  SharedChunk bytes;
  std::size_t counted_bytes = 0;
  std::vector<RecordSpan> records;
  // Set where the records are found and selected on the pool.
  RecordFinder find;
  GraphicsBatch graphics_batch;
  ElementBatch element_batch;
  PlainBatch plain_batch;
  std::atomic<bool> decoded{false};
  // Its own group, so that a full window waits for its oldest chunk alone
  // while the others go on decoding.
  tbb::task_group decoding;
};

// The chunks waiting, shared by the caller (which adds them) and the merges
// on the pool (which take them off the front).
struct DeferredRecordPasses::Merging {
  std::mutex queue_mutex;  // guards `pending`, `pending_bytes` and `retired`
  std::deque<std::shared_ptr<Pending>> pending;
  std::size_t pending_bytes = 0;
  // Merged chunks whose decoding task may still be returning: only the
  // caller waits for them and lets them go, so no two threads wait on one
  // group and none waits while it merges.
  std::vector<std::shared_ptr<Pending>> retired;
  std::mutex merge_mutex;  // held while a chunk merges: one merge at a time
  tbb::task_group merges;  // the merges started on the pool
};

DeferredRecordPasses::DeferredRecordPasses(GeometryScan& scan, std::size_t window,
                                           std::size_t budget)
    : scan_(scan),
      window_(std::max<std::size_t>(window, 1)),
      budget_(budget),
      run_taken_(std::make_unique<ElementIdWords>()),
      merging_(std::make_unique<Merging>()) {}

DeferredRecordPasses::~DeferredRecordPasses() { finish(); }

void DeferredRecordPasses::add_graphics(SharedChunk chunk, std::span<const RecordSpan> records,
                                        bool run_starts) {
  auto pending = std::make_shared<Pending>();
  pending->kind = kGraphicsFrameKind;
  pending->bytes = std::move(chunk);
  pending->records.assign(records.begin(), records.end());
  // A new run takes every element again.
  if (run_starts) run_taken_->clear();
  // The merges of the chunks still pending would change what the selection
  // sees: the merge drops what an earlier chunk already gave instead.
  pending->graphics_batch =
      select_graphics_records(scan_, pending->bytes.bytes, pending->records, *run_taken_, false);
  start(std::move(pending));
}

void DeferredRecordPasses::add_elements(SharedChunk chunk, std::span<const RecordSpan> records) {
  auto pending = std::make_shared<Pending>();
  pending->kind = kElementFrameKind;
  pending->bytes = std::move(chunk);
  pending->records.assign(records.begin(), records.end());
  pending->element_batch = select_element_records(scan_, pending->bytes.bytes, pending->records);
  start(std::move(pending));
}

void DeferredRecordPasses::add_plain(SharedChunk chunk, std::span<const RecordSpan> records) {
  if (!plain_selection_)
    plain_selection_ = std::make_unique<PlainSelection>(plain_selection(scan_));
  auto pending = std::make_shared<Pending>();
  pending->kind = kPlainFrameKind;
  pending->bytes = std::move(chunk);
  pending->records.assign(records.begin(), records.end());
  pending->plain_batch = select_plain_records(scan_, plain_selection_.get(), pending->records);
  start(std::move(pending));
}

void DeferredRecordPasses::add_elements(SharedChunk chunk, RecordFinder find) {
  auto pending = std::make_shared<Pending>();
  pending->kind = kElementFrameKind;
  pending->bytes = std::move(chunk);
  pending->find = std::move(find);
  start(std::move(pending));
}

void DeferredRecordPasses::add_plain(SharedChunk chunk, RecordFinder find) {
  if (!plain_selection_)
    plain_selection_ = std::make_unique<PlainSelection>(plain_selection(scan_));
  auto pending = std::make_shared<Pending>();
  pending->kind = kPlainFrameKind;
  pending->bytes = std::move(chunk);
  pending->find = std::move(find);
  start(std::move(pending));
}

void DeferredRecordPasses::start(std::shared_ptr<Pending> pending) {
  Merging& m = *merging_;
  Pending* job = pending.get();
  job->counted_bytes = job->bytes.bytes.size();
  {
    const std::lock_guard lock(m.queue_mutex);
    m.pending_bytes += job->counted_bytes;
    m.pending.push_back(std::move(pending));
  }
  job->decoding.run([this, job] {
    if (job->find) {
      job->records = job->find(job->bytes.bytes);
      if (job->kind == kElementFrameKind)
        job->element_batch = select_element_records(scan_, job->bytes.bytes, job->records);
      else
        job->plain_batch = select_plain_records(scan_, plain_selection_.get(), job->records);
    }
    if (job->kind == kGraphicsFrameKind)
      decode_graphics_records(scan_, job->bytes.bytes, job->graphics_batch);
    else if (job->kind == kElementFrameKind) {
      job->element_batch.place = job->bytes.place;
      decode_element_records(scan_, job->bytes.bytes, job->element_batch);
    } else
      decode_plain_records(scan_, job->bytes.bytes, job->plain_batch);
    // Decoded: the bytes need not wait for the merge (the span's size still
    // counts in the window until then).
    job->bytes.owner.reset();
    job->decoded.store(true, std::memory_order_release);
    // Merged from a task of its own: a merge takes chunks off the queue and
    // so ends their groups, which must not happen from inside one of them.
    merging_->merges.run([this] { merge_ready(false); });
  });
  for (;;) {
    {
      const std::lock_guard lock(m.queue_mutex);
      if (m.pending.empty() || (m.pending.size() < window_ && m.pending_bytes <= budget_)) break;
    }
    settle_oldest();
  }
  release_retired();
}

void DeferredRecordPasses::settle_oldest() {
  Merging& m = *merging_;
  std::shared_ptr<Pending> front;
  {
    const std::lock_guard lock(m.queue_mutex);
    if (m.pending.empty()) return;
    front = m.pending.front();
  }
  front->decoding.wait();
  merge_ready(true);
}

void DeferredRecordPasses::release_retired() {
  std::vector<std::shared_ptr<Pending>> retired;
  {
    const std::lock_guard lock(merging_->queue_mutex);
    retired.swap(merging_->retired);
  }
  // The flag is set from inside the task, which may still be returning: a
  // group destroyed before its task has left it ends the program.
  for (const auto& done : retired) done->decoding.wait();
}

bool DeferredRecordPasses::front_decoded() {
  Merging& m = *merging_;
  const std::lock_guard lock(m.queue_mutex);
  return !m.pending.empty() && m.pending.front()->decoded.load(std::memory_order_acquire);
}

void DeferredRecordPasses::merge_ready(bool wait_for_lock) {
  Merging& m = *merging_;
  for (;;) {
    std::unique_lock merge_lock(m.merge_mutex, std::defer_lock);
    if (wait_for_lock)
      merge_lock.lock();
    else if (!merge_lock.try_lock())
      return;  // the holder looks again once it lets go
    while (front_decoded()) {
      std::shared_ptr<Pending> done;
      {
        const std::lock_guard lock(m.queue_mutex);
        done = m.pending.front();
      }
      if (done->kind == kGraphicsFrameKind)
        merge_graphics_records(scan_, std::move(done->graphics_batch));
      else if (done->kind == kElementFrameKind)
        merge_element_records(scan_, std::move(done->element_batch));
      else
        merge_plain_records(scan_, std::move(done->plain_batch));
      // What the merge left of the batch goes here, on the thread that merged.
      done->records = {};
      done->graphics_batch = {};
      done->element_batch = {};
      done->plain_batch = {};
      done->bytes = {};
      const std::lock_guard lock(m.queue_mutex);
      m.pending_bytes -= done->counted_bytes;
      m.pending.pop_front();
      m.retired.push_back(std::move(done));
    }
    merge_lock.unlock();
    // A chunk decoded while the lock was held found it taken and left its
    // merge to this thread.
    if (!front_decoded()) return;
  }
}

void DeferredRecordPasses::finish() {
  Merging& m = *merging_;
  for (;;) {
    {
      const std::lock_guard lock(m.queue_mutex);
      if (m.pending.empty()) break;
    }
    settle_oldest();
  }
  // Every decoding task has left its group, so none starts a merge any more.
  release_retired();
  m.merges.wait();
}

}  // namespace quelmar
