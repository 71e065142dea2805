/*
 * Summarises sheets as JSON from two sources: the stored sheet and the model's edit journal. The
 * listing walks the model's sheets and asks the summary for each, so an edited number or name
 * shows up without the stored sheet being changed. Both only read the model.
 */
#include "src/mcp/model_tools/native_sheets.hpp"

#include <ranges>

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

std::optional<JsonValue> native_sheet_summary_json(const Model& model, const NativeSheet& sheet) {
  std::string number = sheet.number, name = sheet.name, drawn_by = sheet.drawn_by;
  // Walking backwards makes the first match the newest edit, so the loop stops there. With edits
  // naming a sheet "A1" and later "A2", "A2" is reported. One edit supplies all three texts
  // together, even those equal to the stored ones.
  for (const EditCommand& command : std::views::reverse(model.journal)) {
    const auto* edit = std::get_if<edit::SetSheetProperties>(&command);
    if (edit && edit->element == sheet.id) {
      number = edit->number;
      name = edit->name;
      drawn_by = edit->drawn_by;
      break;
    }
  }
  JsonObject out;
  out.insert("id", JsonValue(sheet.id));
  out.insert("number", JsonValue(std::move(number)));
  out.insert("name", JsonValue(std::move(name)));
  out.insert("drawn_by", JsonValue(std::move(drawn_by)));
  out.insert("layout_resolved", JsonValue(sheet.layout_resolved));
  out.insert("viewports", JsonValue(static_cast<std::uint64_t>(sheet.views.size())));
  out.insert("schedules", JsonValue(static_cast<std::uint64_t>(sheet.schedules.size())));
  out.insert("title_blocks", JsonValue(static_cast<std::uint64_t>(sheet.title_blocks.size())));
  return JsonValue(std::move(out));
}

JsonValue mcp_tool_list_native_sheets(const Model& model) {
  JsonArray sheets;
  for (const auto& [id, sheet] : model.native_sheets) {
    if (auto summary = native_sheet_summary_json(model, sheet))
      sheets.push_back(std::move(*summary));
  }
  JsonObject out;
  // The count is read before the array is moved out on the next line.
  out.insert("total", JsonValue(static_cast<std::uint64_t>(sheets.size())));
  out.insert("sheets", JsonValue(std::move(sheets)));
  out.insert("model_revision", JsonValue(model.revision));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
