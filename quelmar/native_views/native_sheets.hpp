#pragma once

// Hands the records a native sheet reader needs to it while the partitions
// are scanned. A sheet is a web of records (the sheet view, its drawing, one
// viewport per placed view, the title block instances, schedule placements
// and the families behind them); which classes those are and what is learnt
// from each record is the sheet reader's business. This visitor only picks
// the records of the classes it asks for, offers each to the reader's quick
// path first and otherwise decodes the root object alone for it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;
struct LiveCopies;

// The classes a sheet reader wants: up to seven named classes (the sheet
// view, drawing, viewport and schedule classes and the three family classes)
// and one flag per class of the table for whole families of classes (every
// view class).
struct SheetClassFilter {
  std::array<std::optional<std::uint16_t>, 7> tags;
  std::vector<std::uint8_t> class_flags;  // per class index, 1 = wanted

  bool wants(std::uint16_t tag) const;
};

// The sheet reading state as this visitor uses it.
class SheetRecordReader {
 public:
  virtual ~SheetRecordReader() = default;
  virtual const SheetClassFilter& class_filter() const = 0;
  // The quick path for classes the reader reads from the root object alone
  // (it decodes what it needs itself); false hands the record back.
  virtual bool read_sheet_record_quickly(const ClassTable& classes, std::int64_t id,
                                         std::span<const std::uint8_t> body, std::uint16_t tag) = 0;
  // The record's sheet facts, from its root object: decoded alone, without
  // the objects it owns (a family instance's or a view's owned objects
  // were most of the bytes decoded for sheets, and no sheet fact is read
  // from them).
  virtual void read_native_sheet(std::int64_t id, const Object& root) = 0;
};

struct NativeSheetContext {
  const ClassTable& classes;
  const OverrideLengths& overrides;
  SheetRecordReader& reader;
  // The file's current copies and the stream the batches come from: a
  // record these show to be an older copy of its element is left out, so
  // that every reader of the file reads the copy the open reads. None: every
  // record is handed over.
  const LiveCopies* copies = nullptr;
  std::string_view stream;
};

// Every wanted record of the batch goes to the reader; nothing is reported.
// The batch is read with the id width of the context's class table.
void visit_native_sheet_records(NativeSheetContext& context, const RunView& batch);

// The same over the element records of every partition stream of the file,
// the current copy of an element stored more than once (the context's own
// copies and stream are set for the walk). A frame that does not inflate
// fails the read: a sheet reader must not take a partial view of a sheet's
// records for the whole.
RvtResult<void> read_native_sheet_records(const RvtFile& file, NativeSheetContext& context);

}  // namespace quelmar
