/*
 * Works out a stored value at a new position from three samples of it, and tells whether two
 * values agree where a pair of witnesses allows them to differ. Both functions descend through
 * lists and objects in step until they reach numbers, the only kind allowed to vary. They keep no
 * state, and disagreement in structure ends in an empty result or false.
 */
#include "quelmar/native_openings/witness_interpolation.hpp"

#include <algorithm>
#include <cmath>

namespace quelmar {

// Position a is where middle lies between low and high, b where the result is wanted. With low 2,
// middle 3, high 6, a = 0.25 and b = 0.75, the line gives 3 at a, which matches middle, and the
// result is 5. A filter confines the change to the object field of that name.
std::optional<ArchiveValue> interpolate_witness_value(const ArchiveValue& low,
                                                      const ArchiveValue& middle,
                                                      const ArchiveValue& high, double a, double b,
                                                      std::optional<std::string_view> filter) {
  // Comes first so that kinds which cannot be interpolated still pass when they are constant.
  if (low.eq(middle) && low.eq(high)) return low;
  if (const auto* l = low.get_if<av::F64>()) {
    const auto* m = middle.get_if<av::F64>();
    const auto* h = high.get_if<av::F64>();
    if (!m || !h || filter) return std::nullopt;
    const double r = l->value + b * (h->value - l->value);
    const double on_line = l->value + a * (h->value - l->value);
    // Written as a negated <= so that a NaN on the line is refused as well; a plain > would let it
    // through.
    if (!std::isfinite(m->value) || !std::isfinite(r) ||
        !(std::abs(m->value - on_line) <= kWitnessTolerance))
      return std::nullopt;
    return ArchiveValue(av::F64{r});
  }
  if (const auto* l = low.get_if<av::List>()) {
    const auto* m = middle.get_if<av::List>();
    const auto* h = high.get_if<av::List>();
    if (!m || !h || filter || m->items.size() != l->items.size() ||
        h->items.size() != l->items.size())
      return std::nullopt;
    av::List out;
    out.items.reserve(l->items.size());
    for (std::size_t i = 0; i < l->items.size(); ++i) {
      // The filter is not handed down: inside a selected field everything may vary.
      auto item = interpolate_witness_value(l->items[i], m->items[i], h->items[i], a, b);
      if (!item) return std::nullopt;
      out.items.push_back(std::move(*item));
    }
    return ArchiveValue(std::move(out));
  }
  if (const auto* l = low.get_if<av::Obj>()) {
    const auto* m = middle.get_if<av::Obj>();
    const auto* h = high.get_if<av::Obj>();
    if (!m || !h || m->tag != l->tag || h->tag != l->tag || m->fields.size() != l->fields.size() ||
        h->fields.size() != l->fields.size())
      return std::nullopt;
    // Starting from low supplies the tag, the names and the fields the filter leaves alone.
    Object out = *l;
    for (std::size_t i = 0; i < l->fields.size(); ++i) {
      const std::string& name = l->fields[i].name_text();
      if (m->fields[i].name_text() != name || h->fields[i].name_text() != name) return std::nullopt;
      const ArchiveValue& lv = l->fields[i].value;
      const ArchiveValue& mv = m->fields[i].value;
      const ArchiveValue& hv = h->fields[i].value;
      if (!filter || name == *filter) {
        auto moved = interpolate_witness_value(lv, mv, hv, a, b);
        if (!moved) return std::nullopt;
        out.fields[i].value = std::move(*moved);
      } else if (!lv.eq(mv) || !lv.eq(hv)) {
        // A field outside the filter that varies means the samples differ in more than the one
        // allowed place.
        return std::nullopt;
      }
    }
    return ArchiveValue(std::move(out));
  }
  return std::nullopt;
}

// Here x and y are the values compared, p and q the witnesses. If p is 1 and q is 2, x and y may
// lie up to kWitnessTolerance apart; if both are 1, x and y must be equal.
bool value_follows_witnesses(const ArchiveValue& x, const ArchiveValue& y, const ArchiveValue& p,
                             const ArchiveValue& q) {
  if (x.eq(y)) return true;
  // Witnesses that agree mark a constant place, so no slack is given there.
  if (p.eq(q)) return false;
  if (const auto* xv = x.get_if<av::F64>()) {
    const auto* yv = y.get_if<av::F64>();
    return yv && std::abs(xv->value - yv->value) <= kWitnessTolerance;
  }
  if (const auto* xl = x.get_if<av::List>()) {
    const auto* yl = y.get_if<av::List>();
    const auto* pl = p.get_if<av::List>();
    const auto* ql = q.get_if<av::List>();
    if (!yl || !pl || !ql || xl->items.size() != yl->items.size()) return false;
    const std::size_t n = std::min({xl->items.size(), pl->items.size(), ql->items.size()});
    for (std::size_t i = 0; i < n; ++i)
      if (!value_follows_witnesses(xl->items[i], yl->items[i], pl->items[i], ql->items[i]))
        return false;
    return true;
  }
  if (const auto* xo = x.get_if<av::Obj>()) {
    const auto* yo = y.get_if<av::Obj>();
    const auto* po = p.get_if<av::Obj>();
    const auto* qo = q.get_if<av::Obj>();
    if (!yo || !po || !qo || xo->tag != yo->tag || xo->fields.size() != yo->fields.size())
      return false;
    const std::size_t n = std::min({xo->fields.size(), po->fields.size(), qo->fields.size()});
    for (std::size_t i = 0; i < n; ++i)
      if (xo->fields[i].name_text() != yo->fields[i].name_text() ||
          !value_follows_witnesses(xo->fields[i].value, yo->fields[i].value, po->fields[i].value,
                                   qo->fields[i].value))
        return false;
    return true;
  }
  // Other kinds have no tolerance, and exact equality was already ruled out at the top.
  return false;
}

}  // namespace quelmar
