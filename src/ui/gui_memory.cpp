/*
 * Holds the settings as a map from id to JSON value, filled by load() and written out whole by
 * set_flag(), so entries that flag() cannot read go back to the file too.
 */
#include "src/ui/gui_memory.hpp"

#include "src/files/store_file.hpp"
#include "src/json/document.hpp"

namespace dorvek {

using Values = std::map<std::string, json::JsonValue>;

StoreLoad<GuiMemory> GuiMemory::load(const std::filesystem::path& file) {
  StoreLoad<Values> loaded = load_store_file<Values>(file);
  StoreLoad<GuiMemory> out;
  out.value.file_ = file;
  out.value.values_ = std::move(loaded.value);
  out.damaged = std::move(loaded.damaged);
  return out;
}

bool GuiMemory::flag(std::string_view id) const {
  const auto it = values_.find(std::string(id));
  if (it == values_.end()) return false;
  const bool* value = it->second.as_bool();
  return value && *value;
}

std::optional<std::string> GuiMemory::set_flag(std::string_view id, bool value) {
  // Replaces a value of another kind as well, and comes before the early returns, so a failed
  // write still leaves the new value in memory.
  values_.insert_or_assign(std::string(id), json::JsonValue(value));
  if (file_.empty()) return std::nullopt;
  auto text = json::to_json(values_, json::JsonLayout::Indented);
  if (!text) return text.error().display();
  auto written = save_store_file<Values>(file_, *text);
  if (!written) return written.error();
  return std::nullopt;
}

}  // namespace dorvek
