#pragma once

// What new native sheets are copied from: the sheet prototype sets, each
// lifted from one verified template sheet carrying one title block, and
// the check values that prove a project still holds, unchanged, the schema
// and the elements those copies refer to. Every fixed element id, check
// value and prototype record of the sheet writers is in this one table,
// which names the file it was taken from and that file's licence. The
// library ships no sheet set: no template fit to lift one from is known,
// so every project is refused with the writers' own texts rather than
// given records nobody verified. Its floor plans are calibrated on the
// built-in Revit 2023 template (shipped_plan_calibration.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/native_plan_copy/plan_calibration.hpp"

namespace quelmar {

// A floor plan a prototype viewport can place: the plans of `level_id` of
// view type `view_type_id` at `scale`, unplaced.
struct PlanViewportPrototype {
  std::vector<std::uint8_t> viewport_record;
  std::int64_t level_id = 0;
  std::int64_t view_type_id = 0;
  double scale = 0;
  std::int64_t template_view_id = 0;
  std::int64_t template_viewer_id = 0;
};

struct SheetPrototypeSet {
  std::int64_t title_block_type_id = 0;
  std::vector<std::uint8_t> sheet_records;  // `record_count` prototype records back to back
  std::vector<PlanViewportPrototype> plan_viewports;
  // The project elements the copies refer to, with the CRC-32 of each
  // record body as the template stores it.
  std::vector<std::pair<std::int64_t, std::uint32_t>> required_records;
  std::int64_t template_first_id = 0;
  std::int64_t min_first_id = 0;
  // How the template sheet's records are laid out: how many there are,
  // which of them holds the sheet's viewport list and which the title
  // block; per record (and one past them, the viewport of a placed plan),
  // the record whose element owns its element-table entry (-1: none); and
  // the records whose entries carry the dependant flag.
  std::size_t record_count = 0;
  std::size_t drawing_index = 0;
  std::size_t title_block_index = 0;
  std::vector<std::int32_t> owner_index;
  std::vector<std::size_t> flagged_records;
};

struct SheetCalibration {
  std::string source;   // the file the table was taken from; empty: none
  std::string licence;  // that file's terms
  // The CRC-32 of the verified schema's stored "Formats/Latest" payload.
  std::optional<std::uint32_t> schema_check;
  std::vector<SheetPrototypeSet> sets;  // in the order they are offered
  // The floor plans new sheets place are copied from the same template.
  PlanCalibration plan;
};

// The table the library ships.
const SheetCalibration& sheet_calibration();

}  // namespace quelmar
