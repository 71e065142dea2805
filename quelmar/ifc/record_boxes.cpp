#include "quelmar/ifc/record_boxes.hpp"

#include <cmath>

#include <tbb/parallel_for.h>

#include "quelmar/access/archive_cursor.hpp"
#include "quelmar/access/field_operations.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/ifc/element_annotation.hpp"

namespace quelmar {
namespace {

const OverrideLengths kNoOverrides;

// Elements of a built-in category without an IFC class are no building
// elements; the typing would remove them.
bool keeps_no_building_element(std::int32_t category) {
  const auto builtin = builtin_category_class(category);
  return builtin && !builtin->ifc_class;
}

}  // namespace

std::optional<BoundingBox> header_record_box(const DecodedRecord& record) {
  if (!record.root()) return std::nullopt;
  const auto outline = record.single_field_pointer_target(0, "m_pBBox");
  if (!outline || *outline >= record.objects.size()) return std::nullopt;
  const ArchiveValue* minmax = record.objects[*outline].object.field("m_minmax");
  if (!minmax) return std::nullopt;
  const std::vector<double> v = minmax->collect_numbers();
  if (v.size() != 6) return std::nullopt;
  for (const double c : v)
    if (!std::isfinite(c)) return std::nullopt;
  return BoundingBox{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::vector<RecordBox> decode_record_boxes(const ClassTable& classes,
                                           std::span<const std::uint8_t> run,
                                           std::span<const RecordSpan> records) {
  std::vector<std::optional<RecordBox>> decoded(records.size());
  tbb::parallel_for(std::size_t{0}, records.size(), [&](std::size_t i) {
    const RecordSpan& span = records[i];
    // The category comes early in the header: most elements without a box
    // are settings and the like without one, and decoding their whole
    // header would cost most of the search.
    const auto tag = record_class_tag(run, span);
    if (!tag) return;
    ArchiveCursor cursor{classes, kNoOverrides, run.first(span.clamped_end(run.size())),
                         span.offset + 2};
    // The category, an identifier object, is read in an arena the
    // thread's kept blocks serve: its field lists were a heap block or two
    // for every element record of every open.
    BlockArena category_room;
    const auto probed = probe_field_value(cursor, *tag, "m_categroryId", &category_room);
    if (!probed || !*probed) return;
    const auto category = element_id_of_value(**probed);
    if (!category || *category == -1 || *category < INT32_MIN || *category > INT32_MAX) return;
    if (keeps_no_building_element(static_cast<std::int32_t>(*category))) return;
    // The outline is owned by the root itself: nothing deeper is needed.
    // Decoded in an arena of its own: the root's and the outline's lists
    // were each a heap block, asked for and given back at once for most
    // placed elements of every open.
    const ArenaDecodedRecord header(classes, kNoOverrides, run, span, LongByteLists::Kept,
                                    NumberLists::Items, RecordReach::RootAndOwned);
    const auto box = header_record_box(header.record());
    if (box)
      decoded[i] =
          RecordBox{static_cast<std::int64_t>(span.id), static_cast<std::int32_t>(*category), *box};
  });
  std::vector<RecordBox> out;
  for (const auto& item : decoded)
    if (item) out.push_back(*item);
  return out;
}

}  // namespace quelmar
