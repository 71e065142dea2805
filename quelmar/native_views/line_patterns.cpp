#include "quelmar/native_views/line_patterns.hpp"

#include <cmath>

namespace quelmar::native_sheet {

namespace {

constexpr std::int64_t kDash = 0;
constexpr std::int64_t kGap = 1;
constexpr std::int64_t kDot = 2;

struct Segment {
  double length = 0;
  std::int64_t type = 0;
};

std::optional<Segment> segment_of(const quelmar::ArchiveValue& item) {
  const auto* object = item.get_if<quelmar::av::Obj>();
  if (!object) return std::nullopt;
  const auto length = number_of(object->field("m_data"));
  const auto type = int_of(object->field("m_type"));
  if (!length || !type) return std::nullopt;
  return Segment{*length, *type};
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::optional<LineSegments> read_line_segments(const Object& pattern) {
  const quelmar::ArchiveValue* segs = pattern.field("m_segs");
  const auto* list = segs ? segs->get_if<quelmar::av::List>() : nullptr;
  if (!list || list->items.empty() || list->items.size() % 2 != 0) return std::nullopt;
  LineSegments out;
  out.reserve(list->items.size() / 2);
  for (std::size_t i = 0; i < list->items.size(); i += 2) {
    const auto dash = segment_of(list->items[i]);
    const auto gap = segment_of(list->items[i + 1]);
    if (!dash || !gap) return std::nullopt;
    const bool dash_ok = (dash->type == kDash && positive_finite(dash->length)) ||
                         (dash->type == kDot && dash->length == 0);
    if (!dash_ok || gap->type != kGap || !positive_finite(gap->length)) return std::nullopt;
    out.emplace_back(dash->length, gap->length);
  }
  return out;
}

}  // namespace quelmar::native_sheet
