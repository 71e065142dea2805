/*
 * Turns a view key into the text the project data stores, and such a text back into a key. Both
 * directions ask the same helper whether a value follows the tag, so what one writes the other
 * reads. The reader takes a whole text or none of it.
 */
#include "src/app/services/view_key_text.hpp"

#include <charconv>
#include <climits>
#include <cstdint>

namespace dorvek {
namespace {

bool carries_value(ViewRef::Kind kind) {
  return kind != ViewRef::Kind::Default3d && kind != ViewRef::Kind::ModelLegend;
}

}  // namespace

std::optional<std::string> view_key_text(const ViewRef& view) {
  if (view.kind == ViewRef::Kind::CategorySchedule) return std::nullopt;
  const int tag = static_cast<int>(view.kind);
  if (!carries_value(view.kind)) return std::to_string(tag);
  // Writes the id that equality compares: an editor view's value 4294967299 is cut to its low 32
  // bits and stored as "4:3".
  const std::int64_t value =
      view.kind == ViewRef::Kind::EditorView ? static_cast<std::int32_t>(view.value) : view.value;
  return std::to_string(tag) + ':' + std::to_string(value);
}

std::optional<ViewRef> view_ref_from_key_text(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the count is npos, so the whole text is the tag.
  const std::string_view tag_text = text.substr(0, colon);
  int tag = -1;
  const auto [tag_end, tag_error] =
      std::from_chars(tag_text.data(), tag_text.data() + tag_text.size(), tag);
  // std::from_chars stops quietly at the first character it cannot use, so the end is checked too.
  // The upper bound names the last kind and must follow the enum when a kind is added after it.
  if (tag_error != std::errc{} || tag_end != tag_text.data() + tag_text.size() || tag < 0 ||
      tag > static_cast<int>(ViewRef::Kind::NativeSheet))
    return std::nullopt;
  const auto kind = static_cast<ViewRef::Kind>(tag);
  if (kind == ViewRef::Kind::CategorySchedule) return std::nullopt;
  if (!carries_value(kind)) {
    if (colon != std::string_view::npos) return std::nullopt;
    return ViewRef{kind, 0, {}};
  }
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view value_text = text.substr(colon + 1);
  std::int64_t value = 0;
  const auto [end, error] =
      std::from_chars(value_text.data(), value_text.data() + value_text.size(), value);
  if (error != std::errc{} || value_text.empty() || end != value_text.data() + value_text.size())
    return std::nullopt;
  // Refused rather than cut, or "4:4294967296" would name editor view 0.
  if (kind == ViewRef::Kind::EditorView && (value < INT32_MIN || value > INT32_MAX))
    return std::nullopt;
  return ViewRef{kind, value, {}};
}

}  // namespace dorvek
