/*
 * Reads grids, grid types and the datum extents of views from partition runs into the context's
 * outputs. The collector walks the partitions and hands each run with its chosen spans to the
 * visitor, which filters by class and element id before it decodes, then passes the record to the
 * matching reader. Results add up across runs, so one context must serve the whole scan for
 * duplicate names and the first prototype to be right.
 */
#include "quelmar/native_records/native_grids.hpp"

#include <algorithm>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

namespace {

// One face with tag 0 is enough; a face without an embedded "m_GInfo" or an integer tag does not
// count as zero.
bool has_zero_tag_face(const ClassTable& classes, const DecodedRecord& rec) {
  for (const ObjectEntry& entry : rec.objects) {
    if (!object_class_is(classes, entry.object, "Face")) continue;
    const ArchiveValue* info = entry.object.field("m_GInfo");
    const Object* embedded = info ? info->get_if<av::Obj>() : nullptr;
    const ArchiveValue* tag = embedded ? embedded->field("m_tag") : nullptr;
    const auto* value = tag ? tag->get_if<av::Int>() : nullptr;
    if (value && value->value == 0) return true;
  }
  return false;
}

void read_grid(GridRecordContext& ctx, const DecodedRecord& rec, const RecordSpan& span) {
  const Object& root = *rec.root();
  const ArchiveValue* text = root.field("m_text");
  const auto* name = text ? text->get_if<av::Str>() : nullptr;
  if (!name) return;
  // Done before the completeness check, so a grid left out below still makes a later one of the
  // same name a duplicate.
  if (!ctx.out.seen_names.insert(name->value).second) ctx.out.duplicate_names.insert(name->value);
  if (!decoded_whole(rec, span)) {
    ++ctx.out.incomplete_grids;
    return;
  }
  // The result is an index into the record's objects, taken from the pointer of object 0, the
  // root.
  const auto surface = single_target(rec, 0, "m_pSurface");
  if (!surface || !ctx.grid_line_of_surface) return;
  auto line = ctx.grid_line_of_surface(name->value, rec.objects[*surface].object);
  if (!line) return;
  const std::int64_t id = static_cast<std::int64_t>(span.id);
  const auto type_id = field_element_id(root, "m_attrId");
  // Keyed by name: of two grids that share one, the later replaces the earlier, and
  // `duplicate_names` tells which entries are ambiguous.
  if (ctx.types && type_id) ctx.types->type_of_grid_name[name->value] = {id, *type_id};
  ctx.out.grids.push_back({id, std::move(*line)});
  if (has_zero_tag_face(ctx.classes, rec)) ctx.out.face_tag_zero_grids.insert(id);
  // The first grid that has a type and passes the test stays the prototype; later ones are not
  // tested.
  if (!ctx.out.prototype && type_id && ctx.is_grid_prototype_candidate &&
      ctx.is_grid_prototype_candidate(root))
    ctx.out.prototype = std::pair{id, *type_id};
}

void read_grid_type(GridTypeInfo& types, const Object& root, std::int64_t id) {
  const auto family = field_element_id(root, "m_familyTagId");
  if (family && *family > 0) types.family_tag_ids[id] = *family;
  const ArchiveValue* end1 = root.field("m_bubbleAtEnd1");
  const ArchiveValue* end2 = root.field("m_bubbleAtEnd2");
  const auto* b1 = end1 ? end1->get_if<av::Bool>() : nullptr;
  const auto* b2 = end2 ? end2->get_if<av::Bool>() : nullptr;
  // One byte for each end: end 1 alone gives 1, end 2 alone 256, both 257. A type with only one
  // flag readable gets no entry, as the other end would wrongly read as off.
  if (b1 && b2)
    types.bubble_ends[id] = static_cast<std::uint16_t>((b1->value ? 1 : 0) + (b2->value ? 256 : 0));
}

// The datum extents of one view: each item of "m_idExtents" pairs a datum
// id ("first") with the one object its pointer owns.
void read_view_extents(GridTypeInfo& types, const ClassTable& classes, const DecodedRecord& rec) {
  const Object& root = *rec.root();
  const auto view = field_element_id(root, "m_dbViewId");
  if (!view) return;
  const ArchiveValue* extents = root.field("m_idExtents");
  const auto* list = extents ? extents->get_if<av::List>() : nullptr;
  if (!list) return;
  // The item's pointers are a run of the root's pointer targets: count the
  // pointers of every field before the last "m_idExtents" (the one read).
  const PositionList& targets = rec.pointer_targets.front();
  std::size_t offset = 0;
  for (const ObjectField& f : root.fields) {
    // Compared by address, which stops at the very field read even if the name occurs more than
    // once.
    if (&f.value == extents) break;
    offset += f.value.count_pointers();
  }
  for (const ArchiveValue& item : list->items) {
    const std::size_t k = item.count_pointers();
    // The offset moves on before any check, so a skipped item still uses up its pointers. Items
    // with 1, 2 and 1 pointers from offset 3 start at 3, 4 and 6.
    const std::size_t at = offset;
    offset += k;
    const Object* pair = item.get_if<av::Obj>();
    if (!pair || k != 1 || at >= targets.size()) continue;
    const auto datum = field_element_id(*pair, "first");
    const std::uint64_t target = targets[at];
    if (!datum || target >= rec.objects.size()) continue;
    const Object& rec_object = rec.objects[target].object;
    if (!object_class_is(classes, rec_object, "DatumPlaneRec")) continue;
    const ArchiveValue* word = rec_object.field("m_endBubbleOverrides");
    const auto* w = word ? word->get_if<av::Int>() : nullptr;
    // The low four bits decide, but the whole word is stored: 0x10 is left out, 0x13 is kept as
    // 0x13.
    if (w && (w->value & 0xF) != 0) types.bubble_overrides[*view][*datum] = w->value;
  }
}

}  // namespace

void visit_grid_records(GridRecordContext& ctx, std::span<const std::uint8_t> run) {
  const std::vector<RecordSpan> spans = scan_tagged_records(run, ctx.id_width);
  visit_grid_records(ctx, run, spans);
}

void visit_grid_records(GridRecordContext& ctx, std::span<const std::uint8_t> run,
                        std::span<const RecordSpan> spans) {
  for (const RecordSpan& span : spans) {
    const ClassDef* def = span_class(ctx.classes, run, span);
    if (!def) continue;
    const auto& accepted = ctx.accepted_classes;
    if (std::find(accepted.begin(), accepted.end(), def->name) == accepted.end()) continue;
    if (!ctx.element_ids.contains(span.id)) continue;
    const bool type_class = def->name == "GridAttributes";
    // Listed before decoding, so a type is known even when its record does not decode or no type
    // information was asked for.
    if (type_class) ctx.out.grid_type_ids.insert(static_cast<std::int64_t>(span.id));
    if (type_class && !ctx.types) continue;
    const DecodedRecord rec = decode_span(ctx.classes, run, span);
    if (!rec.root()) continue;
    // Without type information the types were already skipped above, and what remains goes to the
    // grid reader, which ignores a root without a text name.
    if (!ctx.types || (!type_class && def->name != "ExtentElem")) {
      read_grid(ctx, rec, span);
    } else if (type_class) {
      read_grid_type(*ctx.types, *rec.root(), static_cast<std::int64_t>(span.id));
    } else {
      read_view_extents(*ctx.types, ctx.classes, rec);
    }
  }
}

RvtResult<void> collect_grid_records(const RvtFile& file, GridRecordContext& ctx,
                                     const RecordCapture* capture) {
  // A grid, its type or a view's extents stored in more than one partition
  // is read from its current copy: taking every copy listed a grid twice
  // (and its name as a duplicate), and the open kept the last one met.
  std::shared_ptr<const LiveCopies> copies;
  // A failed lookup does not end the scan: the pointer stays null, as it does for an empty list.
  // When set, it keeps the list alive for the whole walk, as each run gets only a raw pointer.
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  const PartitionRunWalk walk{ctx.id_width, {}, ctx.accepted_classes, capture};
  return for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
    visit_grid_records(
        ctx, run.bytes,
        live_record_spans(run.bytes, ctx.id_width, copies.get(), kElementFrameKind, stream));
  });
}

}  // namespace quelmar
