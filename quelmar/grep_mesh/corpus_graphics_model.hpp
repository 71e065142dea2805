#pragma once

// The geometry model as far as meshing reaches today, built from a real
// file's element records for the snapshot's corpus test and benchmark: one
// mesh per graphics record placed under its element id with the identity,
// the class tag of every graphics record, the class name of those with
// triangles, the symbols their instances named and the records that did
// not decode. Stands in for the full extraction until that lands.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar::testing {

// At most `max_graphics_records` graphics records are meshed.
inline ModelGeometry meshed_graphics(const testing::CorpusFileRecords& records,
                                     std::size_t max_graphics_records) {
  ModelGeometry model;
  const auto grep_tag = records.table.tag_of("GRep");
  if (!grep_tag) return model;
  const std::vector<bool> is_graphics = subclass_mask(records.table, *grep_tag);
  const GrepClasses grep = GrepClasses::from_class_table(records.table);
  std::size_t seen = 0;
  for (const auto& run : records.runs) {
    for (const auto& span : run.records) {
      if (seen == max_graphics_records) return model;
      if (span.len < 2 || span.offset + 2 > run.payload.size()) continue;
      const std::uint16_t tag = load_u16le(run.payload.data() + span.offset);
      const std::size_t index = tag - kFirstClassTag;
      if (tag < kFirstClassTag || index >= is_graphics.size() || !is_graphics[index]) continue;
      ++seen;
      const auto id = static_cast<std::int64_t>(span.id);
      model.class_tags.try_emplace(id, tag);
      const DecodedRecord record = decode_element_record(records.table, {}, run.payload, span);
      if (!record.root()) {
        ++model.decode_errors;
        continue;
      }
      GrepBuild build = mesh_record_graphics(grep, record);
      for (const auto& instance : build.instances)
        model.unresolved_ids.push_back(instance.symbol_id);
      if (build.mesh.empty()) continue;
      model.classes[id] = records.table.class_def(tag)->name;
      model.instances[id].push_back(
          {static_cast<std::uint32_t>(model.meshes.size()), Transform::identity()});
      model.meshes.push_back(std::move(build.mesh));
    }
  }
  model.unresolved_instances = model.unresolved_ids.size();
  return model;
}

}  // namespace quelmar::testing
