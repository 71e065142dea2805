/*
 * Walks the records of a batch and collects plan tags and what they refer to. Cheap tests on a
 * span's id or class come before decode_span, and a record without an identified root is then
 * passed over. The first pass gathers ids in `referenced`, the second in `next`, and these lead to
 * the pass that follows, so the passes depend on being run in order.
 */
#include "quelmar/native_views/plan_tags.hpp"

#include <utility>

namespace quelmar::native_sheet {

void visit_plan_tag_records(PlanTagContext& context, RunBytes batch) {
  visit_plan_tag_records(context, batch, batch_records(batch, context.id_width));
}

void visit_plan_tag_records(PlanTagContext& context, RunBytes batch,
                            std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const auto tag = span_class_tag(batch, span);
    const std::string* name = tag ? class_name_of(context.classes, *tag) : nullptr;
    if (!name || (*name != "IndependentTag" && *name != "RoomTag")) continue;
    const std::int64_t id = span_id(span);
    if (!context.file_ids.contains(id)) continue;
    const DecodedRecord record = decode_span(context.classes, batch, span);
    const Object* root = identified_root(record, id);
    if (!root) continue;
    const auto view = field_element_id(*root, "m_ownerDBViewId");
    // The owner view is a field of the root, so this test has to wait until the record is decoded.
    if (!view || !context.views.contains(*view)) continue;

    PlanTagRecord read = read_plan_tag(record, *root, id, *name);
    // A room's id goes into both sets: `rooms` keeps the rooms apart, while `referenced` mixes
    // rooms, other tagged elements and symbols.
    if (read.tagged_id) {
      if (*name == "RoomTag") context.rooms.insert(*read.tagged_id);
      context.referenced.insert(*read.tagged_id);
    }
    if (read.symbol_id) context.referenced.insert(*read.symbol_id);
    // The ids are taken out above because `read` is moved away here. A tag with a problem text is
    // stored as well, and tags of one view keep the order of their records.
    context.tags_by_view[*view].push_back(std::move(read));
  }
}

void visit_tag_reference_records(TagReferenceContext& context, RunBytes batch) {
  visit_tag_reference_records(context, batch, batch_records(batch, context.id_width));
}

void visit_tag_reference_records(TagReferenceContext& context, RunBytes batch,
                                 std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const std::int64_t id = span_id(span);
    if (!context.wanted.contains(id)) continue;
    const DecodedRecord record = decode_span(context.classes, batch, span);
    const Object* root = identified_root(record, id);
    if (!root) continue;
    const std::string* name = class_name_of(context.classes, root->tag);
    // The class comes from the decoded root here. Anything but a FamilySymbol, even a root whose
    // class has no name, is read for its element texts.
    if (name && *name == "FamilySymbol") {
      TagSymbolRecord symbol = read_tag_symbol(record, *root, context.classes);
      if (symbol.family_id) context.next.insert(*symbol.family_id);
      // `wanted` is not reduced, so a later copy of the same id replaces the earlier one, though
      // ids the earlier copy put into `next` stay there.
      context.symbols.insert_or_assign(id, std::move(symbol));
    } else {
      ElementTexts texts = read_element_texts(record, *root);
      if (texts.master_symbol_id) context.next.insert(*texts.master_symbol_id);
      context.elements.insert_or_assign(id, std::move(texts));
    }
  }
}

void visit_tag_family_records(TagFamilyContext& context, RunBytes batch) {
  visit_tag_family_records(context, batch, batch_records(batch, context.id_width));
}

void visit_tag_family_records(TagFamilyContext& context, RunBytes batch,
                              std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const std::int64_t id = span_id(span);
    if (!context.wanted.contains(id)) continue;
    const auto tag = span_class_tag(batch, span);
    const std::string* name = tag ? class_name_of(context.classes, *tag) : nullptr;
    if (!name || (*name != "FamilySymbol" && *name != "Family")) continue;
    const DecodedRecord record = decode_span(context.classes, batch, span);
    const Object* root = identified_root(record, id);
    if (!root) continue;
    if (*name == "FamilySymbol") {
      context.symbol_texts.insert_or_assign(id, read_element_texts(record, *root).texts);
    } else if (const auto category = field_element_id(*root, "m_categoryId")) {
      context.family_category.insert_or_assign(id, *category);
    }
  }
}

}  // namespace quelmar::native_sheet
