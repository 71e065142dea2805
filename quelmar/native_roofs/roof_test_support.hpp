#pragma once

// A Revit 2023 project holding a flat footprint roof the reader accepts:
// the roofs of 2023_unwrapElement are flat rectangles whose sketches hold
// two dimensions, not the ten of a fresh roof sketch; with eight more
// dimension ids written into a roof's sketch, its records read as a flat
// footprint roof of that rectangle.

#include <functional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar::roof_test {

inline constexpr std::string_view kRoofSample = "2023_unwrapElement.rvt";
inline constexpr std::int64_t kSampleRoofs[] = {3448, 3887};

// A 32-bit id value as the sketch lists its dimensions: the stored form of
// `like` with its one integer replaced.
inline ArchiveValue id_like(const ArchiveValue& like, std::int64_t id) {
  ArchiveValue out = like;
  const std::function<bool(ArchiveValue&)> set = [&](ArchiveValue& v) {
    if (auto* i = v.get_if<av::Int>()) return i->value = id, true;
    if (auto* o = v.get_if<av::Obj>())
      for (ObjectField& f : o->fields)
        if (set(f.value)) return true;
    return false;
  };
  set(out);
  return out;
}

// The sample with roof `id`'s sketch given eight more dimension ids.
inline std::vector<std::uint8_t> with_ten_sketch_dimensions(const std::vector<std::uint8_t>& bytes,
                                                            std::int64_t id) {
  auto file = RvtFile::open_bytes(bytes);
  EXPECT_TRUE(file.has_value());
  auto classes = class_table(*file);
  EXPECT_TRUE(classes.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  auto record = lookup.element(id);
  EXPECT_TRUE(record.has_value());
  const auto sketch = positive_field_element_id(record->record.objects[0].object, "m_sketchId");
  EXPECT_TRUE(sketch.has_value());
  RecordEdit edit;
  edit.label = "ten dimensions";
  edit.element_id = static_cast<std::uint64_t>(*sketch);
  edit.record_kind = 1;
  edit.edit_fn = [](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    auto* dims = r.objects[0].object.field("m_dimIds")->get_if<av::List>();
    if (!dims || dims->items.empty()) return std::unexpected("no dimensions");
    for (std::int64_t k = 0; k < 8; ++k)
      dims->items.push_back(id_like(dims->items.front(), 900000 + k));
    return std::vector<std::uint64_t>{0};
  };
  auto written = apply_record_edits(bytes, {edit});
  EXPECT_TRUE(written.has_value());
  EXPECT_TRUE(written->rejected.empty());
  return std::move(written->bytes);
}

}  // namespace quelmar::roof_test
