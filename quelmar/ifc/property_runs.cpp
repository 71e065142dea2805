/*
 * Shares equal runs of properties between lists: split_after_id cuts a list behind its ElementId
 * and hands the tail to shared(), which looks it up by hash and makes a new run only when none
 * matches. Comparison and hash both rest on value_bits and must keep agreeing.
 */
#include "quelmar/ifc/property_runs.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

namespace quelmar {
namespace {

// One text is the same as another when it is the same shared text.
const void* identity(const SharedText& text) { return text.data(); }

// A text gives its address and a double its bit pattern, so 0.0 and -0.0 differ while a NaN
// matches one with the same bits.
std::uint64_t value_bits(const PropertyValue& value) {
  return std::visit(
      [](const auto& v) -> std::uint64_t {
        using V = std::decay_t<decltype(v.value)>;
        if constexpr (std::is_same_v<V, SharedText>)
          return reinterpret_cast<std::uintptr_t>(identity(v.value));
        else if constexpr (std::is_same_v<V, double>)
          return std::bit_cast<std::uint64_t>(v.value);
        else
          return static_cast<std::uint64_t>(v.value);
      },
      value);
}

bool is_element_id(const Property& p) {
  return p.name == "ElementId" && std::holds_alternative<IntegerValue>(p.value);
}

}  // namespace

bool PropertyItem::same(const Property& a, const Property& b) {
  // The alternative is compared too, since values of two kinds can have the same 64 bits.
  return identity(a.name) == identity(b.name) && a.value.index() == b.value.index() &&
         value_bits(a.value) == value_bits(b.value);
}

std::uint64_t PropertyItem::hash(const Property& p) {
  return (reinterpret_cast<std::uintptr_t>(identity(p.name)) * 0x9e3779b97f4a7c15ULL) ^
         (value_bits(p.value) + p.value.index());
}

bool same_property_run(std::span<const Property> a, std::span<const Property> b) {
  return AlikeLists<Property, PropertyItem>::same(a, b);
}

std::size_t property_run_hash(std::span<const Property> run) {
  return AlikeLists<Property, PropertyItem>::hash(run);
}

SharedList<Property> PropertyRuns::shared(std::vector<Property>& run) {
  if (run.empty()) return {};
  // Taken while the run still holds its properties; the same key serves the lookup and the
  // remembering.
  const std::size_t key = property_run_hash(run);
  if (const SharedList<Property>* known = runs_.find(run, key)) {
    run.clear();
    return *known;
  }
  // Made at its exact length: it is kept as long as the model.
  SharedList<Property> made(std::vector<Property>(std::make_move_iterator(run.begin()),
                                                  std::make_move_iterator(run.end())));
  run.clear();
  runs_.remember(made, key);
  return made;
}

PropertyList PropertyRuns::split_after_id(std::vector<Property> list) {
  const auto id = std::find_if(list.begin(), list.end(), is_element_id);
  // Of Name, ElementId, A, B the list keeps the first two, and A, B become the shared run; with
  // the ElementId last there is nothing to share.
  if (id == list.end() || id + 1 == list.end()) return list;
  std::vector<Property> rest(std::make_move_iterator(id + 1), std::make_move_iterator(list.end()));
  list.erase(id + 1, list.end());
  list.shrink_to_fit();
  return PropertyList(std::move(list), shared(rest));
}

}  // namespace quelmar
