#pragma once

// Copies of the records of the captured classes, per partition stream, kept
// by the first full scan of a model so that later scans for those classes
// read the copies instead of the streams. A stream's copy is used only once
// its capture is complete: a scan that failed part-way would otherwise leave
// a truncated copy that every later scan trusts.
//
// A copy is held in pieces of whole records that never move once written:
// one buffer grown as records came held the old and the new room side by
// side at every growth, over twice the copy, and on a small project that
// was the peak of the whole open.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quelmar/base/sorted_id_set.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

struct ClassTable;

// The ids whose records are captured, as the element table lists them: the
// caller's own set of the table's ids (ElementIdSet::members) serves as it
// is, so that a project's ids are not held in a second set beside it
// through the whole open (eight bytes an id, and a bit of the ids' range).
using CaptureIdSet = SortedIdSet;

// A stream's copy: its pieces in the order the records came, each of whole
// records, none empty.
struct CapturedRecords {
  std::vector<std::vector<std::uint8_t>> pieces;
  std::uint64_t size = 0;  // the bytes of all pieces
};

class RecordCapture {
 public:
  static constexpr std::uint64_t kBudgetBytes = std::uint64_t{128} << 20;
  static constexpr std::uint64_t kLeastPieceBytes = std::uint64_t{16} << 10;

  // `element_ids`: the ids listed in "Global/ElemTable"; only their records
  // are captured.
  RecordCapture(const ClassTable& classes, std::shared_ptr<const CaptureIdSet> element_ids,
                std::uint64_t budget = kBudgetBytes);

  // Starts (again) capturing a stream with an empty copy.
  void register_stream(std::string_view name);
  // Copies the qualifying records of `locations` (found in `records` by the
  // tagged-record scanner). A stream that is not registered, or no longer
  // fits the budget, is left alone (and, over budget, dropped).
  void capture(std::string_view name, std::span<const std::uint8_t> records,
               std::span<const RecordSpan> locations, unsigned id_width);
  // Ends a stream's capture: kept when `completed`, dropped (budget given
  // back) otherwise.
  void finish_stream(std::string_view name, bool completed);

  // The complete copy of a stream, or nothing.
  const CapturedRecords* captured(std::string_view name) const;
  bool empty() const { return streams_.empty(); }
  std::uint64_t budget() const { return budget_; }
  bool is_captured_tag(std::uint16_t tag) const;

 private:
  struct Stream {
    CapturedRecords records;
    bool complete = false;
  };
  void drop(std::map<std::string, Stream, std::less<>>::iterator it);

  std::vector<std::uint8_t> captured_classes_;  // per class index: 1 when captured
  std::shared_ptr<const CaptureIdSet> element_ids_;
  std::map<std::string, Stream, std::less<>> streams_;
  std::uint64_t budget_ = kBudgetBytes;
};

}  // namespace quelmar
