/*
 * Gives view keys their equality and hash, and a view its heading. Equality and hash switch over
 * the kind in the same way and skip the fields that kind does not use. A change to one switch
 * needs the same change in the other, or equal keys could miss each other in the hash tables.
 */
#include "src/app/services/view_ref.hpp"

#include <functional>

namespace dorvek {

bool operator==(const ViewRef& a, const ViewRef& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ViewRef::Kind::Default3d:
    case ViewRef::Kind::ModelLegend: return true;
    case ViewRef::Kind::EditorView:
      // Only the low 32 bits count, so the values 3 and 4294967299 are the same editor view.
      return static_cast<std::int32_t>(a.value) == static_cast<std::int32_t>(b.value);
    case ViewRef::Kind::CategorySchedule: return a.category == b.category;
    default: return a.value == b.value;
  }
}

std::size_t ViewRefHash::operator()(const ViewRef& key) const {
  // Hashes only what equality compares, so equal keys always meet.
  const std::size_t tag = static_cast<std::size_t>(key.kind) * 0x9e3779b97f4a7c15ull;
  // The kind is mixed in so that floor plan 2 and ceiling plan 2, whose values hash alike, still
  // get different results.
  switch (key.kind) {
    case ViewRef::Kind::Default3d:
    case ViewRef::Kind::ModelLegend: return tag;
    case ViewRef::Kind::EditorView:
      return tag ^ std::hash<std::int32_t>{}(static_cast<std::int32_t>(key.value));
    case ViewRef::Kind::CategorySchedule: return tag ^ std::hash<std::string>{}(key.category);
    default: return tag ^ std::hash<std::int64_t>{}(key.value);
  }
}

std::string view_heading(const ViewRef& view, const std::string& kind_label,
                         const std::string& tab_title) {
  switch (view.kind) {
    case ViewRef::Kind::CategorySchedule:
    case ViewRef::Kind::ModelLegend:
    case ViewRef::Kind::Sheet:
    case ViewRef::Kind::NativeSheet: return tab_title;
    default: return kind_label + ": " + tab_title;
  }
}

}  // namespace dorvek
