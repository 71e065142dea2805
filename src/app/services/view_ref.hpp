#pragma once

// The key of a view tab, as the window and its areas name a view.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dorvek {

// The key of a view tab: a tag and one value. Tags in order: 0 FloorPlan
// (level index), 1 CeilingPlan (level index), 2 Default3d, 3 SavedView (id of a
// saved 3D view of the model), 4 EditorView (32-bit id of a view made in the
// editor), 5 CategorySchedule (category name), 6 ModelLegend, 7 Sheet (index
// into the editor's sheets), 8 NativeSheet (element id of a Revit sheet).
struct ViewRef {
  enum class Kind : std::uint8_t {
    FloorPlan = 0,
    CeilingPlan = 1,
    Default3d = 2,
    SavedView = 3,
    EditorView = 4,
    CategorySchedule = 5,
    ModelLegend = 6,
    Sheet = 7,
    NativeSheet = 8,
  };
  Kind kind = Kind::Default3d;
  // Level index, saved view id, editor view id, sheet index or element id.
  std::int64_t value = 0;
  std::string category;  // CategorySchedule only

  static ViewRef floor_plan(std::uint64_t level) {
    return {Kind::FloorPlan, static_cast<std::int64_t>(level), {}};
  }
  static ViewRef ceiling_plan(std::uint64_t level) {
    return {Kind::CeilingPlan, static_cast<std::int64_t>(level), {}};
  }
  static ViewRef default_3d() { return {Kind::Default3d, 0, {}}; }
  static ViewRef saved_view(std::int64_t id) { return {Kind::SavedView, id, {}}; }

  bool is_3d() const {
    return kind == Kind::Default3d || kind == Kind::SavedView || kind == Kind::EditorView;
  }
  // Default3d and ModelLegend carry nothing; an editor view compares its
  // 32-bit id, a schedule its text byte for byte, the rest the 64-bit value.
  friend bool operator==(const ViewRef& a, const ViewRef& b);
};

// The view as the title bar names it: "{kind}: {title}" ("План этажа: Этаж 1"),
// or the tab title alone where that already names the kind, as a schedule's
// "Ведомость: Двери", a legend's or a sheet's do.
std::string view_heading(const ViewRef& view, const std::string& kind_label,
                         const std::string& tab_title);

struct ViewRefHash {
  std::size_t operator()(const ViewRef& key) const;
};

// Looks a key up in a per-view table; an empty table answers without hashing.
template <typename Table>
auto per_view_table_get(Table& table, const ViewRef& key) -> decltype(&table.begin()->second) {
  if (table.empty()) return nullptr;
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace dorvek
