/*
 * Carries the list-by-list work that undo and redo of plan annotations rest on. A caller takes a
 * mark with lengths(), copies what was appended after it with added_since(), cuts back with
 * truncate_to() and puts the copies back with append_from(). All four go through one pairing
 * helper, so an index means the same list in every mark. A mark records lengths alone, so a change
 * to an item before it goes unnoticed.
 */
#include "src/model/records/gost_annotations.hpp"

namespace dorvek {

GostAnnotations::GostAnnotations(const GostAnnotations& other) = default;
GostAnnotations::GostAnnotations(GostAnnotations&& other) noexcept = default;
GostAnnotations& GostAnnotations::operator=(const GostAnnotations& other) = default;
GostAnnotations& GostAnnotations::operator=(GostAnnotations&& other) noexcept = default;
GostAnnotations::~GostAnnotations() = default;
namespace {

// The ten lists of two annotation sets side by side, in their fixed order.
template <class A, class B, class F>
void for_each_list_pair(A& a, B& b, F&& f) {
  // i indexes GostAnnotationLengths, so these lines, their order and that array's size must change
  // together.
  std::size_t i = 0;
  f(a.spot_elevations, b.spot_elevations, i++);
  f(a.spot_slopes, b.spot_slopes, i++);
  f(a.filled_regions, b.filled_regions, i++);
  f(a.revision_clouds, b.revision_clouds, i++);
  f(a.live_tags, b.live_tags, i++);
  f(a.leader_texts, b.leader_texts, i++);
  f(a.insulations, b.insulations, i++);
  f(a.north_arrows, b.north_arrows, i++);
  f(a.callouts, b.callouts, i++);
  f(a.room_separators, b.room_separators, i++);
}

}  // namespace

GostAnnotations GostAnnotations::added_since(const GostAnnotationLengths& lengths) const {
  GostAnnotations added;
  for_each_list_pair(added, *this, [&](auto& out, const auto& list, std::size_t i) {
    // With length 1 and two items the second is copied; with length 9 and two items begin() + 9
    // would pass the end.
    if (lengths[i] < list.size())
      out.assign(list.begin() + static_cast<std::ptrdiff_t>(lengths[i]), list.end());
  });
  return added;
}

void GostAnnotations::append_from(const GostAnnotations& other) {
  for_each_list_pair(*this, other, [](auto& list, const auto& more, std::size_t) {
    list.insert(list.end(), more.begin(), more.end());
  });
}

void GostAnnotations::truncate_to(const GostAnnotationLengths& lengths) {
  // The set is paired with itself; only the first list of each pair is used.
  for_each_list_pair(*this, *this, [&](auto& list, const auto&, std::size_t i) {
    if (list.size() >= lengths[i]) list.resize(lengths[i]);
  });
}

GostAnnotationLengths GostAnnotations::lengths() const {
  GostAnnotationLengths out{};
  for_each_list_pair(*this, *this,
                     [&](const auto& list, const auto&, std::size_t i) { out[i] = list.size(); });
  return out;
}

std::string_view fill_pattern_label(FillPattern pattern) {
  switch (pattern) {
    case FillPattern::Diagonal45: return "Штриховка 45°";
    case FillPattern::CrossHatch: return "Перекрёстная";
    case FillPattern::Concrete: return "Бетон / камень";
    case FillPattern::Solid: return "Сплошная заливка";
    case FillPattern::Masking: return "Маскировка (белая)";
  }
  return "Штриховка 45°";
}

}  // namespace dorvek
