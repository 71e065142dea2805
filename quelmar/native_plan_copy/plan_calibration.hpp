#pragma once

// What new floor plans are copied from: per level, the ten records of that
// level's plan in one verified Revit 2023 template, and the check values that
// prove a project still holds, unchanged, the schema and the elements those
// copies refer to. It is the floor-plan part of the one calibration table
// the sheet writers also read (sheet_calibration.hpp), which names the file
// it was taken from and that file's licence. The table the library ships
// (shipped_plan_calibration.hpp) is lifted by the calibration tool from
// the built-in Revit 2023 template; a project that does not descend from
// it, unchanged where the closure refers to it, is refused with the
// writers' own texts.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelmar {

// One level's plan as the template holds it: the ten element records of the
// plan's closure, each as three 32-bit length-prefixed sections (header,
// element, graphics part), back to back.
struct PlanViewClosure {
  std::int64_t level_id = 0;
  std::int64_t source_view_id = 0;  // the level's plan in the template
  // The viewer the source plan's view reference pair names (in the
  // template, the level itself).
  std::int64_t reference_viewer_id = 0;
  std::vector<std::uint8_t> witness_records;
};

struct ViewReferenceCalibration {
  std::int64_t table_id = 0;
  std::int64_t reference_view_id = 0;
  std::int64_t reference_sheet_id = 0;
};

struct PlanCalibration {
  std::string source;   // the file the table was taken from; empty: none
  std::string licence;  // that file's terms
  // The CRC-32 of the verified schema's stored "Formats/Latest" payload.
  std::optional<std::uint32_t> schema_check;
  // The template elements the closures depend on, with the CRC-32 of each
  // record body as the template stores it.
  std::vector<std::pair<std::int64_t, std::uint32_t>> dependencies;
  // The view reference table every floor plan of the template is
  // registered in, and the reference view and sheet its plans' pairs name:
  // a project without those views is not the template's. A table id of 0:
  // the template registers no plan there, and a copy is not registered.
  ViewReferenceCalibration view_references;
  std::int64_t plan_view_type_id = 0;  // the only view type plans are copied of
  std::vector<PlanViewClosure> closures;
  // The id of the closures' first record in the template; new plans take
  // ids from it up, never below.
  std::int64_t template_first_id = 0;
};

}  // namespace quelmar
