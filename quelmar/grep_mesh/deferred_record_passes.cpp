#include "quelmar/grep_mesh/deferred_record_passes.hpp"

#include <algorithm>
#include <utility>

#include <oneapi/tbb/task_group.h>

#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {

struct DeferredRecordPasses::Pending {
  std::uint32_t kind = 0;
  SharedChunk bytes;
  std::vector<RecordSpan> records;
  GraphicsBatch graphics_batch;
  ElementBatch element_batch;
  PlainBatch plain_batch;
  std::atomic<bool> decoded{false};
  // Its own group, so that a full window waits for its oldest chunk alone
  // while the others go on decoding.
  tbb::task_group decoding;
};

DeferredRecordPasses::DeferredRecordPasses(GeometryScan& scan, std::size_t window,
                                           std::size_t budget)
    : scan_(scan), window_(std::max<std::size_t>(window, 1)), budget_(budget) {}

DeferredRecordPasses::~DeferredRecordPasses() { finish(); }

void DeferredRecordPasses::add_graphics(SharedChunk chunk, std::span<const RecordSpan> records,
                                        std::unordered_set<std::int64_t>& run_seen) {
  auto pending = std::make_unique<Pending>();
  pending->kind = kGraphicsFrameKind;
  pending->bytes = std::move(chunk);
  pending->records.assign(records.begin(), records.end());
  // The merges of the chunks still pending would change what the selection
  // sees: the merge drops what an earlier chunk already gave instead.
  pending->graphics_batch =
      select_graphics_records(scan_, pending->bytes.bytes, pending->records, run_seen, false);
  start(std::move(pending));
}

void DeferredRecordPasses::add_elements(SharedChunk chunk, std::span<const RecordSpan> records) {
  auto pending = std::make_unique<Pending>();
  pending->kind = kElementFrameKind;
  pending->bytes = std::move(chunk);
  pending->records.assign(records.begin(), records.end());
  pending->element_batch = select_element_records(scan_, pending->bytes.bytes, pending->records);
  start(std::move(pending));
}

void DeferredRecordPasses::add_plain(SharedChunk chunk, std::span<const RecordSpan> records) {
  if (!plain_selection_)
    plain_selection_ = std::make_unique<PlainSelection>(plain_selection(scan_));
  auto pending = std::make_unique<Pending>();
  pending->kind = kPlainFrameKind;
  pending->bytes = std::move(chunk);
  pending->records.assign(records.begin(), records.end());
  pending->plain_batch = select_plain_records(scan_, plain_selection_.get(), pending->records);
  start(std::move(pending));
}

void DeferredRecordPasses::start(std::unique_ptr<Pending> pending) {
  Pending* job = pending.get();
  pending_bytes_ += job->bytes.bytes.size();
  pending_.push_back(std::move(pending));
  job->decoding.run([this, job] {
    if (job->kind == kGraphicsFrameKind)
      decode_graphics_records(scan_, job->bytes.bytes, job->graphics_batch);
    else if (job->kind == kElementFrameKind)
      decode_element_records(scan_, job->bytes.bytes, job->element_batch);
    else
      decode_plain_records(scan_, job->bytes.bytes, job->plain_batch);
    // Decoded: the bytes need not wait for the merge (the span's size still
    // counts in the window until then).
    job->bytes.owner.reset();
    job->decoded.store(true, std::memory_order_release);
  });
  merge_ready();
  while (!pending_.empty() && (pending_.size() >= window_ || pending_bytes_ > budget_)) {
    pending_.front()->decoding.wait();
    merge_ready();
  }
}

void DeferredRecordPasses::merge_ready() {
  while (!pending_.empty() && pending_.front()->decoded.load(std::memory_order_acquire)) {
    Pending& done = *pending_.front();
    if (done.kind == kGraphicsFrameKind)
      merge_graphics_records(scan_, std::move(done.graphics_batch));
    else if (done.kind == kElementFrameKind)
      merge_element_records(scan_, std::move(done.element_batch));
    else
      merge_plain_records(scan_, std::move(done.plain_batch));
    // The flag is set from inside the task, which may still be returning: a
    // group destroyed before its task has left it ends the program.
    done.decoding.wait();
    pending_bytes_ -= done.bytes.bytes.size();
    pending_.pop_front();
  }
}

void DeferredRecordPasses::finish() {
  while (!pending_.empty()) {
    pending_.front()->decoding.wait();
    merge_ready();
  }
}

}  // namespace quelmar
