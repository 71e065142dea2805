/*
 * Scans the element records of all partitions for linear dimensions and condenses each into a
 * finding. Findings gather in a map keyed by id, which both replaces earlier copies and gives the
 * ascending order of the result. The scan callback never reports a find of its own; its results
 * leave through that map.
 */
#include "quelmar/native_dimensions/dimension_census.hpp"

#include <map>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

RvtResult<std::vector<LinearDimensionFinding>> read_linear_dimensions(const RvtFile& file) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  std::vector<LinearDimensionFinding> out;
  const auto tag = classes.tag_of("LinearDimString");
  // A project whose class table lacks the class has no such dimensions, which is an empty result
  // and no error.
  if (!tag) return out;
  std::map<std::int64_t, LinearDimensionFinding> found;
  const unsigned width = element_id_width(classes);
  auto outcome = scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          if (span_class_of(classes, run.bytes, span) != tag) continue;
          const DecodedRecord record = decode_span(classes, run.bytes, span);
          if (!decoded_to_body_end(record, span)) continue;
          const Object& root = *record.root();
          const std::int64_t id = span_element_id(span);
          // The id inside the record must agree with the one its span is filed under; a record
          // that disagrees or has no id is skipped.
          if (field_element_id(root, "m_id") != id) continue;
          LinearDimensionFinding finding;
          finding.id = id;
          finding.owner_view = field_element_id(root, "m_ownerDBViewId").value_or(-1);
          finding.family = field_element_id(root, "m_famId").value_or(-1);
          finding.witnesses = record.field_pointer_targets(0, "m_witnessRefs").size();
          if (const ArchiveValue* segments = root.field("m_ArrSegInfo"))
            if (const auto* list = segments->get_if<av::List>())
              finding.segments = list->items.size();
          finding.supported = read_supported_dimension_value(classes, record);
          finding.geometry = read_grid_dimension_record(classes, record, id, finding.owner_view);
          // A later copy replaces the earlier one whole, so fields of two copies never mix.
          found.insert_or_assign(id, std::move(finding));
        }
        return CollectOutcome::not_found();
      },
      true);
  if (outcome.is_error()) return fail(outcome.error());
  for (auto& [id, finding] : found) out.push_back(std::move(finding));
  return out;
}

}  // namespace quelmar
