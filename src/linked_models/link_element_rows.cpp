/*
 * Turns what the snapshot and the registry record know of linked elements into JSON rows and into
 * text lines for a list. For a row, each id of the requested page is looked up in three separate
 * maps, so one source can be null while another is filled. The JSON word and the Russian label for
 * a change come from two switches over the same enum, and a new kind has to be added to both.
 */
#include "src/linked_models/link_element_rows.hpp"

#include <algorithm>

#include "quelmar/base/units.hpp"

namespace dorvek::links {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using quelmar::kMetresPerFoot;

JsonValue metres(const std::array<double, 3>& feet) {
  JsonArray out;
  for (double v : feet) out.push_back(JsonValue(v * kMetresPerFoot));
  return JsonValue(std::move(out));
}

}  // namespace

JsonValue link_change_kind_value(LinkChangeKind kind) {
  using namespace std::string_view_literals;
  switch (kind) {
    case LinkChangeKind::Added: return JsonValue("added"sv);
    case LinkChangeKind::Changed: return JsonValue("changed"sv);
    case LinkChangeKind::Missing: return JsonValue("missing"sv);
    case LinkChangeKind::Ambiguous: return JsonValue("ambiguous"sv);
  }
  // Reached only by a value outside the named kinds, which is then reported like an ambiguous one.
  return JsonValue("ambiguous"sv);
}

std::string_view link_change_label(LinkChangeKind kind) {
  switch (kind) {
    case LinkChangeKind::Added: return "Добавлен";
    case LinkChangeKind::Changed: return "Изменён";
    case LinkChangeKind::Missing: return "Удалён";
    case LinkChangeKind::Ambiguous: return "Требует сверки";
  }
  return "Требует сверки";
}

std::string link_element_row_text(std::string_view label, std::int64_t id,
                                  const LinkedElementEntry* entry) {
  std::string text(label);
  text += "  #";
  text += std::to_string(id);
  text += "  ";
  // Without an entry the line still ends in the two spaces added above.
  if (entry) text += entry->name.empty() ? entry->category : entry->name;
  return text;
}

void link_element_rows(std::span<const std::int64_t> ids, std::uint64_t offset, std::uint64_t limit,
                       const Record& record, const LinkedElementList& elements, JsonArray& rows) {
  // Has to come before the subtraction below, which would wrap around for an offset past the end.
  if (offset >= ids.size()) return;
  // The limit is cut to what remains before it is added, so a huge limit cannot overflow: with 3
  // ids, offset 2 and limit 50 the end is 3.
  const std::uint64_t end = offset + std::min<std::uint64_t>(limit, ids.size() - offset);
  for (std::uint64_t i = offset; i < end; ++i) {
    const std::int64_t id = ids[i];
    const auto found = elements.find(id);
    const bool present = found != elements.end();
    const auto change = record.changes.find(id);
    const auto identity = record.identities.find(id);
    JsonObject row;
    row.insert("category", present ? JsonValue(found->second.category) : JsonValue(nullptr));
    row.insert("change", change != record.changes.end() ? link_change_kind_value(change->second)
                                                        : JsonValue(nullptr));
    row.insert("identity", identity != record.identities.end()
                               ? JsonValue(std::to_string(identity->second))
                               : JsonValue(nullptr));
    row.insert("max_m", present ? metres(found->second.max_ft) : JsonValue(nullptr));
    row.insert("min_m", present ? metres(found->second.min_ft) : JsonValue(nullptr));
    row.insert("name", present ? JsonValue(found->second.name) : JsonValue(nullptr));
    row.insert("present", JsonValue(present));
    row.insert("source_element_id", JsonValue(id));
    rows.push_back(JsonValue(std::move(row)));
  }
}

}  // namespace dorvek::links
