#pragma once

// The three passes that collect the tags of the plan views placed on a
// sheet: the tags of the wanted views (pass 1), the symbols and elements
// they reference (pass 2), and the families and master symbols those lead
// to (pass 3). Each pass decides which ids the next one reads.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "quelmar/native_views/plan_tag_record.hpp"
#include "quelmar/native_views/tag_symbols.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct PlanTagContext {
  unsigned id_width;
  const ClassTable& classes;
  const FileIdSet& file_ids;
  const IdSet& views;
  IdSet& rooms;
  IdSet& referenced;
  std::map<std::int64_t, std::vector<PlanTagRecord>>& tags_by_view;
};

struct TagReferenceContext {
  unsigned id_width;
  const ClassTable& classes;
  const IdSet& wanted;
  IdSet& next;
  std::map<std::int64_t, TagSymbolRecord>& symbols;
  std::map<std::int64_t, ElementTexts>& elements;
};

struct TagFamilyContext {
  unsigned id_width;
  const ClassTable& classes;
  const IdSet& wanted;
  std::map<std::int64_t, std::int64_t>& family_category;
  std::map<std::int64_t, TextParameters>& symbol_texts;
};

void visit_plan_tag_records(PlanTagContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_plan_tag_records(PlanTagContext& context, RunBytes batch,
                            std::span<const RecordSpan> records);
void visit_tag_reference_records(TagReferenceContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_tag_reference_records(TagReferenceContext& context, RunBytes batch,
                                 std::span<const RecordSpan> records);
void visit_tag_family_records(TagFamilyContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_tag_family_records(TagFamilyContext& context, RunBytes batch,
                              std::span<const RecordSpan> records);

}  // namespace quelmar::native_sheet
