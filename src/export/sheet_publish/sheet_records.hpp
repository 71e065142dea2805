#pragma once

// The records a model's sheets are drawn from: the sheets' own (the texts
// their title blocks show), their title blocks and the blocks' types, the viewports and views of
// their placed views, the viewers those views name, the sun settings of their sections, and their
// schedules' views. Reading them
// walks the file's partitions, which costs far more than drawing the pages, so they are read once
// for every sheet of a model and kept while the model stays as it is: the same document (a copy
// made for a worker is the same document), the same revision (any edit, undo or redo raises it),
// hence the same file bytes. A reopened or rebuilt model is another document and reads them afresh.

#include <cstdint>
#include <map>
#include <memory>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_views/view_owned_records.hpp"
#include "quelmar/schema/class_table.hpp"
#include "src/app/native_sheet/room_fill_boundaries/room_fill_loops.hpp"
#include "src/app/native_sheet/room_fill_colors/room_fill_colors.hpp"
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"
#include "src/export/sheet_publish/plan_tag_source.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {

// What the placed plans' colour schemes fill: the schemes, rooms, legends
// and solid patterns, and the loops of the rooms they may colour.
struct RoomFillSource {
  RoomFillData data;
  RoomFillLoops loops;
};

struct SheetRecords {
  std::shared_ptr<const quelmar::ClassTable> classes;  // never null
  std::map<std::int64_t, quelmar::DecodedRecord> records;
  // Null when no placed plan colours its rooms.
  std::shared_ptr<const RoomFillSource> room_fills;
  // The tags of the placed floor plans; null when none owns a tag.
  std::shared_ptr<const PlanTagSource> tags;
  // The heads the levels' and grids' types draw, by type, of those whose
  // head symbol reads; empty when no sheet places a section or 3D view.
  std::map<std::int64_t, DatumHead> datum_heads;
  // What the placed drafting views and legends own, by view; a view owning
  // nothing has no entry. Not read when `drafting_read` is false.
  std::map<std::int64_t, quelmar::native_sheet::ViewOwnedElements> drafting;
  bool drafting_read = true;
};

// The records of every native sheet of the model, shared read-only; safe
// from any thread. Null when the file does not read (not kept: the next
// call tries again).
std::shared_ptr<const SheetRecords> sheet_records(const Model& model);

// How many times sheet records have been read from a file in this process,
// so that a caller can tell a kept copy served it.
std::uint64_t sheet_record_reads();

}  // namespace dorvek::native_sheet
