#pragma once

// The interface's own settings that outlive the window: values kept under an
// id made from a text ("show plan cursor coordinates"), the way the toolkit
// keeps a window's state, in editor-settings.json in the per-user data
// folder. A change is written at once, so a crash later in the session does
// not lose it. Values this build does not know (a later version's) are kept
// as they are and written back with the rest.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "src/files/store_load.hpp"
#include "src/json/value.hpp"

namespace dorvek {

inline constexpr std::string_view kEditorSettingsName = "editor-settings.json";

class GuiMemory {
 public:
  // Values for this session only: nothing is read or written.
  GuiMemory() = default;
  // The values stored at `file`, none when it is missing. A file that does
  // not read is moved aside and reported, as every store is, and gives none.
  static StoreLoad<GuiMemory> load(const std::filesystem::path& file);

  // The bool kept under `id`; false when there is none (or another kind of
  // value is kept there).
  bool flag(std::string_view id) const;
  // Keeps `value` under `id` and writes the file. The value holds for the
  // session even when the write fails; the error text says why.
  std::optional<std::string> set_flag(std::string_view id, bool value);

 private:
  std::filesystem::path file_;  // empty: this session only
  std::map<std::string, json::JsonValue> values_;
};

}  // namespace dorvek
