#pragma once

// Fixtures of the record accessor tests: a small class table with the
// classes the accessors name, objects built field by field, and decoded
// records assembled by hand (objects plus their pointer-target lists), so a
// test can give a record exactly the shape it is about.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar::testing {

struct AccessSchema {
  ClassTable table;
  std::uint16_t root = 0;  // "Elem"
  std::uint16_t cell_list = 0;
  std::uint16_t membership = 0;  // "ElementGroupMembership"
  std::uint16_t other = 0;       // "Other"
  std::uint16_t cutout = 0;      // "WallCutoutGStep"
  std::uint16_t derived_cutout = 0;
  std::uint16_t component_ref = 0;  // "GComponentRef"
  std::uint16_t instance_info = 0;  // "InstanceInfo"
};

inline AccessSchema access_schema() {
  TableBuilder b;
  AccessSchema s;
  s.root = b.add("Elem", {});
  s.cell_list = b.add("CellList", {});
  s.membership = b.add("ElementGroupMembership", {});
  s.other = b.add("Other", {});
  s.cutout = b.add("WallCutoutGStep", {});
  s.derived_cutout = b.add("WallCutoutGStepDerived", {}, s.cutout);
  s.component_ref = b.add("GComponentRef", {});
  s.instance_info = b.add("InstanceInfo", {});
  s.table = b.build();
  return s;
}

inline Object object(std::uint16_t tag, FieldList fields = {}) {
  return Object{tag, std::move(fields)};
}

inline ArchiveValue ptr(std::uint32_t index, std::uint16_t tag = 12) { return av::Ptr{index, tag}; }
inline ArchiveValue int_value(std::int64_t v) { return av::Int{v}; }
inline ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }
inline ArchiveValue f64_point(double x, double y, double z) {
  return list({av::F64{x}, av::F64{y}, av::F64{z}});
}

// One object of a hand-made record with the target positions of its
// non-null owning pointers, in pointer order.
struct RecordObject {
  Object object;
  std::vector<std::uint64_t> targets;
};

inline DecodedRecord record_of(std::vector<RecordObject> objects) {
  DecodedRecord rec;
  for (RecordObject& o : objects) {
    rec.objects.push_back({std::nullopt, std::move(o.object)});
    rec.pointer_targets.push_back(std::move(o.targets));
    rec.children.emplace_back();
    rec.spans.push_back({});
  }
  return rec;
}

// A tagged-record payload holding the given (id, body) records in order.
inline Bytes tagged_payload(std::initializer_list<std::pair<std::uint64_t, Bytes>> records,
                            unsigned id_width = 4) {
  Bytes out;
  for (const auto& [id, body] : records) append_record(out, id, body, id_width, false);
  append_end_record(out, id_width, false);
  return out;
}

}  // namespace quelmar::testing
