#pragma once

// A calibration for tests of the dimension writer and its callers: the
// corpus holds no dimension fit to be one (its dimensions of the shape are
// its families' own), so a family's dimension of two witness targets is
// lifted and made the project's and plain, as a calibration source's
// dimension would be. Never shipped.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_dimensions/dimension_calibration.hpp"
#include "quelmar/native_dimensions/dimension_census.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar::testing {

// Sets what a family's dimension holds and a project's plain one does not:
// its family, sketch plane and labels, its flags, its constraints and the
// references' view and tags.
inline bool make_plain_project_dimension(const ClassTable& classes, DecodedRecord& record) {
  Object& root = record.objects[0].object;
  for (const char* name : {"m_famId", "m_dimSketchPlaneId", "m_multiReferenceAnnotationId",
                           "m_patternId", "m_designOptionId"})
    if (ArchiveValue* v = root.field(name); v == nullptr || !replace_element_id_in_value(*v, -1))
      return false;
  for (const char* name : {"m_locked", "m_moribund", "m_dummy", "m_dimLockedForLabeling",
                           "m_useEqualityFormula", "m_showLabelGP", "m_dontEditRefs"})
    if (ArchiveValue* v = root.field(name); v != nullptr) *v = av::Bool{false};
  if (ArchiveValue* v = root.field("m_constrInfo"); v != nullptr && v->is<av::List>())
    v->get_if<av::List>()->items.clear();
  if (ArchiveValue* v = root.field("m_ArrSegInfo"); v != nullptr && v->is<av::List>())
    for (ArchiveValue& item : v->get_if<av::List>()->items)
      if (auto* segment = item.get_if<av::Obj>()) {
        if (ArchiveValue* id = segment->field("m_paramId"))
          (void)replace_element_id_in_value(*id, -1);
        if (ArchiveValue* flags = segment->field("m_flags")) *flags = av::Int{0};
      }
  for (const std::uint64_t target : record.field_pointer_targets(0, "m_witnessRefs")) {
    ArchiveValue* geom = record.objects[target].object.field("m_geomRef");
    auto* ref = geom != nullptr ? geom->get_if<av::Obj>() : nullptr;
    if (ref == nullptr) return false;
    if (ArchiveValue* v = ref->field("m_ownerDBViewId")) (void)replace_element_id_in_value(*v, -1);
    if (ArchiveValue* v = ref->field("m_geomTag")) *v = av::Int{0};
    if (ArchiveValue* v = ref->field("m_subTag")) *v = av::Int{-1};
  }
  (void)classes;
  return true;
}

// A dimension of the file with two witness targets and no object beyond the
// five a new dimension keeps, lifted as a calibration of the file's release.
inline std::optional<DimensionCalibration> lifted_calibration(const RvtFile& file,
                                                              std::uint32_t year) {
  auto found = read_linear_dimensions(file);
  auto classes = class_table(file);
  if (!found || !classes) return std::nullopt;
  for (const LinearDimensionFinding& d : *found) {
    if (d.witnesses != 2 || d.segments != 1) continue;
    auto prototype = lift_dimension_prototype(file, d.id);
    if (!prototype || prototype->witness_targets != 2) continue;
    const auto entries = dimension_record_bodies(prototype->records);
    if (!entries) continue;
    const auto& [header, body, graphics] = *entries;
    const auto tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
    DecodedRecord record = decode_record(**classes, {}, body, 2, tag, kElementRootIndex);
    if (record.objects.size() != 5) continue;
    // The corpus's dimensions of this shape are its families' own, locked
    // or labelled there: made the project's and plain, as a calibration
    // source's dimension is.
    if (!make_plain_project_dimension(**classes, record)) continue;
    auto element = encode_record_body(**classes, {}, record);
    if (!element) continue;
    const std::vector<std::vector<std::uint8_t>> bodies = {
        {header.begin(), header.end()}, *element, {graphics.begin(), graphics.end()}};
    prototype->records = pack_dimension_records(bodies);
    return DimensionCalibration{year, "corpus", "test only", d.id, std::move(*prototype)};
  }
  return std::nullopt;
}

}  // namespace quelmar::testing
