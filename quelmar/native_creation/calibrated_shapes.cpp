/*
 * Checks a request for a rectangular floor or roof and matches the project against calibration
 * entries. Checks of the numbers come first, then the file is opened and gated, and the entries
 * are narrowed by ids and class table digest. Stored definitions are digested last, and just for
 * the entries still left. Floors and roofs follow the same course but differ in which filters
 * share a text and in how a departure is worded.
 */
#include "quelmar/native_creation/calibrated_shapes.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr double kMaxCoordinateFt = 100000;
constexpr double kMinSideFt = 0.01;
constexpr double kMaxOffsetFt = 10 / 0.3048;  // 10 m
constexpr double kMinPitchDegrees = 15, kMaxPitchDegrees = 55;

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// The two corners make a rectangle of sides at least 0.01 ft within the
// drawable range; NaN fails every comparison here.
bool valid_rectangle(const std::array<double, 2>& a, const std::array<double, 2>& b) {
  for (const double v : {a[0], a[1], b[0], b[1]})
    if (!(std::fabs(v) <= kMaxCoordinateFt)) return false;
  return std::fabs(a[0] - b[0]) >= kMinSideFt && std::fabs(a[1] - b[1]) >= kMinSideFt;
}

// NaN compares false and is refused, and the sign does not matter, so offsets below the level have
// the same limit as those above.
bool valid_offset(double offset) { return std::fabs(offset) <= kMaxOffsetFt; }

std::string_view kind_word(RoofKind kind) {
  switch (kind) {
    case RoofKind::Gable: return "gable";
    case RoofKind::Hip: return "hip";
    case RoofKind::Flat: break;
  }
  return "flat";
}

// ridge_along_y is read for a gable alone, so a flat or hip request that sets it still maps to its
// one form.
RoofForm wanted_form(const RectRoofRequest& r) {
  switch (r.kind) {
    case RoofKind::Gable: return r.ridge_along_y ? RoofForm::GableAlongY : RoofForm::GableAlongX;
    case RoofKind::Hip: return RoofForm::Hip;
    case RoofKind::Flat: break;
  }
  return RoofForm::Flat;
}

RvtResult<RvtFile> open_project(const SharedBytes& bytes) {
  return RvtFile::open_shared(bytes, kNativeFloorLimits);
}

// What is left once an entry fits: its records are not yet reshaped and
// committed, so the project is refused rather than given a floor or roof
// nobody read back.
RvtError insertion_not_built(std::string_view what, const std::string& source) {
  return refusal(
      fmt::format("native {} insertion from the calibration of {} is not available", what, source));
}

}  // namespace

RvtResult<CreatedShape> create_rect_floor(const SharedBytes& bytes,
                                          std::span<const FloorCalibration> table,
                                          const RectFloorRequest& request) {
  // A NaN angle is refused here with the rectangle's text; left to the next test it would be
  // called a turned rectangle, as NaN differs from 0.
  if (!valid_rectangle(request.a, request.b) || !std::isfinite(request.angle))
    return fail(refusal("invalid native floor rectangle"));
  if (request.angle != 0)
    return fail(refusal("this native floor calibration takes only an axis-aligned rectangle"));
  if (!valid_offset(request.offset))
    return fail(refusal("native floor offset must be between -10 and 10 metres"));
  auto file = open_project(bytes);
  if (!file) return fail(file.error());
  if (auto gate = require_native_2023_project(*file, kFloorCreationGate); !gate)
    return fail(gate.error());

  // Pointers into the caller's table, kept in table order, so that the first fitting entry wins.
  std::vector<const FloorCalibration*> fitting;
  for (const FloorCalibration& c : table)
    if (c.floor_type_id == request.floor_type_id && c.level_id == request.level_id)
      fitting.push_back(&c);
  if (fitting.empty()) return fail(refusal(std::string(kFloorCompatibility)));
  auto digest = class_table_digest(*file);
  if (!digest) return fail(digest.error());
  // The class table is a second filter, apart from type and level, so that a project with the
  // right ids but another class table gets its own text.
  std::erase_if(fitting, [&](const FloorCalibration* c) {
    return c->prototype.class_table_digest != *digest;
  });
  if (fitting.empty()) return fail(refusal("native floor prototype class table differs"));

  auto classes = class_table(*file);
  if (!classes) return fail(classes.error());
  const NativeRecordLookup lookup(*file, **classes);
  // The ids of all remaining entries go into one set, so a definition that several entries share
  // is asked for once.
  std::set<std::int64_t> ids;
  for (const FloorCalibration* c : fitting)
    for (const DefinitionDigest& d : c->prototype.definitions) ids.insert(d.id);
  auto found = collect_definition_digests(lookup, ids);
  if (!found) return fail(found.error());
  // The first entry that fits whole; else the first entry's first departure.
  std::optional<std::string> first_departure;
  // One fitting entry is enough, whatever departures came before it: if the first entry has an
  // edited type and the second matches, the second is used and the first's departure is dropped.
  for (const FloorCalibration* c : fitting) {
    auto departs = definition_mismatch(c->prototype.definitions, *found, "native floor definition");
    if (!departs) return fail(insertion_not_built("floor", c->source));
    if (!first_departure) first_departure = std::move(departs);
  }
  // fitting is not empty here and each entry passed over left a departure, so first_departure
  // holds a value. The error names the floor type even where the departing definition is another
  // one, such as the level.
  return fail(element_error(request.floor_type_id, *first_departure));
}

RvtResult<CreatedShape> create_rect_roof(const SharedBytes& bytes,
                                         std::span<const RoofCalibration> table,
                                         const RectRoofRequest& request) {
  const std::string_view word = kind_word(request.kind);
  if (!valid_rectangle(request.a, request.b) || !std::isfinite(request.angle))
    return fail(refusal(fmt::format("invalid native {} roof rectangle", word)));
  if (request.angle != 0)
    return fail(refusal(fmt::format("native {} roof needs an axis-parallel rectangle", word)));
  // Pitch is ignored for a flat roof. The range is negated as a whole so that a NaN pitch is
  // refused.
  if (request.kind != RoofKind::Flat &&
      !(request.pitch_degrees >= kMinPitchDegrees && request.pitch_degrees <= kMaxPitchDegrees))
    return fail(
        refusal(fmt::format("native {} roof pitch must be between 15 and 55 degrees", word)));
  if (!valid_offset(request.offset))
    return fail(
        refusal(fmt::format("native {} roof offset must be between -10 and 10 metres", word)));
  // With equal slopes the ridge is as long as the sides differ: 30 by 20 ft gives 10 ft, while
  // 20.005 by 20 gives 0.005 and is refused. A difference under 1e-8 is taken as rounding and the
  // roof as square.
  if (request.kind == RoofKind::Hip) {
    const double d =
        std::fabs(std::fabs(request.a[0] - request.b[0]) - std::fabs(request.a[1] - request.b[1]));
    if (d >= 1e-8 && d < kMinSideFt)
      return fail(refusal("native hip roof requires a square or a ridge at least 0.01 foot long"));
  }
  auto file = open_project(bytes);
  if (!file) return fail(file.error());
  if (auto gate = require_native_2023_project(*file, kRoofTransferGate); !gate)
    return fail(gate.error());

  const std::string compatibility = fmt::format(
      "native {} roof creation requires a compatible Revit 2023 level, roof type, and class "
      "table",
      word);
  auto digest = class_table_digest(*file);
  if (!digest) return fail(digest.error());
  std::vector<const RoofCalibration*> fitting;
  // Form, type and class table share one refusal here, unlike the floor's, and the level is
  // filtered afterwards to keep its separate text.
  for (const RoofCalibration& c : table)
    if (c.form == wanted_form(request) && c.roof_type_id == request.roof_type_id &&
        c.prototype.class_table_digest == *digest)
      fitting.push_back(&c);
  if (fitting.empty()) return fail(refusal(compatibility));
  std::erase_if(fitting, [&](const RoofCalibration* c) { return c->level_id != request.level_id; });
  if (fitting.empty()) return fail(refusal(fmt::format("unsupported native {} roof level", word)));

  auto classes = class_table(*file);
  if (!classes) return fail(classes.error());
  const NativeRecordLookup lookup(*file, **classes);
  std::set<std::int64_t> ids;
  for (const RoofCalibration* c : fitting)
    for (const DefinitionDigest& d : c->prototype.definitions) ids.insert(d.id);
  auto found = collect_definition_digests(lookup, ids);
  if (!found) return fail(found.error());
  std::optional<std::string> first_departure;
  for (const RoofCalibration* c : fitting) {
    // Definitions are checked in the entry's order and the first bad one settles the entry; an
    // entry with no definitions fits.
    std::optional<std::string> departs;
    for (const DefinitionDigest& d : c->prototype.definitions) {
      const auto at = found->find(d.id);
      if (at == found->end()) {
        departs = fmt::format("native {} roof prototype dependencies are missing", word);
        break;
      }
      if (!at->second.consistent || at->second.crc != d.crc) {
        departs = fmt::format("native {} roof prototype dependency {} differs", word, d.id);
        break;
      }
    }
    if (!departs) return fail(insertion_not_built(fmt::format("{} roof", word), c->source));
    if (!first_departure) first_departure = std::move(departs);
  }
  return fail(refusal(*first_departure));
}

}  // namespace quelmar
