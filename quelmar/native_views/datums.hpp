#pragma once

// The one pass behind the secondary layers of a sheet: grid and level heads
// with their bubbles, the line patterns and fonts they are drawn with, the
// datum extents of the placed views, the project units and the tag notes of
// tag families. Eleven classes, each read for something of its own.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/native_views/datum_readings.hpp"
#include "quelmar/native_views/line_patterns.hpp"
#include "quelmar/native_views/tag_symbols.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct SymbolTagNotes {
  std::vector<Object> notes;
  std::optional<SymbolOutline> outline;
};

struct LineTables {
  std::map<std::int64_t, std::int64_t> attr_category;       // attributes id -> category id
  std::map<std::int64_t, std::int64_t> style_line_pattern;  // category id -> line pattern id
  std::map<std::int64_t, LineSegments> line_patterns;
};

struct DatumRecord {
  std::string text;                // "m_text"
  std::int64_t attributes_id = 0;  // "m_attrId"
  DatumGeometry geometry;
  bool is_level = false;
  std::int64_t datum_id = 0;
};

struct DatumAttributes {
  std::array<bool, 2> bubbles{};
  std::optional<std::int64_t> family_tag_id;
};

struct DatumContext {
  unsigned id_width;
  const FileIdSet& file_ids;
  const ClassTable& classes;
  std::map<std::int64_t, SymbolTagNotes>& symbol_tag_notes;
  LineTables& line_tables;
  std::optional<Object>& units;
  std::map<std::int64_t, std::int64_t>& tag_note_font;
  std::map<std::int64_t, double>& font_size;
  std::map<std::int64_t, DatumRecord>& datums;
  std::map<std::int64_t, DatumAttributes>& datum_attributes;
  const IdSet& extent_views;
  std::map<std::int64_t, DatumExtents>& extents_by_view;
};

void visit_datum_records(DatumContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_datum_records(DatumContext& context, RunBytes batch,
                         std::span<const RecordSpan> records);
// The visitor's step for one decoded record of the file (a root-only decode
// for "FamilySymbol").
void read_datum_record(DatumContext& context, std::int64_t id, std::string_view class_name,
                       const DecodedRecord& record);

// The two bubble flags of a grid's "m_bubbleLocInElev" (0 to 3).
std::optional<std::array<bool, 2>> grid_bubbles(std::int64_t location);

}  // namespace quelmar::native_sheet
