#pragma once

// Room colour fills of a sheet: the colour fill schemes asked for, the
// rooms they colour, the room legends placed in views and the solid fill
// patterns. A project room that does not decode completely is flagged, so
// the sheet can say that its room data is incomplete.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/native_views/room_readings.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

// The built-in rooms category that room legends belong to.
inline constexpr std::int64_t kRoomsCategoryId = -2000160;

struct ColourFillScheme {
  std::int64_t category_id = 0;
  bool by_range = false;
  bool placeholder = false;
  bool hidden = false;
  bool include_linked_files = false;
  std::optional<std::int64_t> fill_pattern_id;
  std::optional<std::int64_t> param_id;  // "m_paramId": the parameter it colours by
  // The length of "m_linkSymbolToParamValuesMap" when it is a list.
  std::optional<std::size_t> linked_values;
  // "m_colorFillArr" as stored; the sheet drawing code reads the entries.
  std::vector<quelmar::ArchiveValue> entries;
};

// None when the scheme names no category.
std::optional<ColourFillScheme> read_colour_fill_scheme(const Object& root);

struct ColourFillContext {
  unsigned id_width;
  std::optional<std::uint16_t> room_tag;
  std::optional<std::uint16_t> legend_tag;
  std::optional<std::uint16_t> fill_pattern_tag;
  std::optional<std::uint16_t> scheme_tag;
  const IdSet& schemes_wanted;
  const FileIdSet& file_ids;
  const ClassTable& classes;
  std::map<std::int64_t, ColourFillScheme>& schemes;
  std::map<std::int64_t, RoomFillData>& rooms;
  std::map<std::int64_t, IdSet>& legends_by_view;
  IdSet& solid_patterns;
  bool& incomplete_rooms;
};

void visit_colour_fill_records(ColourFillContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_colour_fill_records(ColourFillContext& context, RunBytes batch,
                               std::span<const RecordSpan> records);
// The visitor's step for one decoded record that passed the class and id filters.
void read_colour_fill_record(ColourFillContext& context, std::int64_t id, std::uint16_t tag,
                             const DecodedRecord& record);

}  // namespace quelmar::native_sheet
