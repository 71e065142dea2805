#pragma once

// One element's facts in a ModelGeometry, looked up by element id: null (or
// nothing) when the extraction holds none for it. Readers ask through these
// instead of searching the geometry's maps themselves, so that where and
// when a fact is held stays one place's business, not every reader's.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

const ElementInfo* find_info(const ModelGeometry& model, std::int64_t id);
// The information of a held type alone: what `find_info` gives for an id
// that `model.infos` does not hold, for a caller that has searched the
// element records already (a second search of them would find nothing).
const ElementInfo* find_held_info(const ModelGeometry& model, std::int64_t id);
const std::string* find_name(const ModelGeometry& model, std::int64_t id);
const CompoundTypeInfo* find_compound_type(const ModelGeometry& model, std::int64_t type_id);
std::optional<std::int64_t> find_type_family(const ModelGeometry& model, std::int64_t type_id);
// Feet.
std::optional<double> find_level_elevation(const ModelGeometry& model, std::int64_t level_id);
// The stored parameter values of a parameter set owner (a type), in stored
// order.
const std::vector<std::pair<std::int64_t, TypeParamRaw>>* find_type_params(
    const ModelGeometry& model, std::int64_t owner);

// Every element information in id order, for a reader of some kinds of
// element that can tell by its id alone whether a held type may be one of
// them: a held type's information is read only where `held_wanted` says so.
void for_each_info(const ModelGeometry& model, const std::function<bool(std::int64_t)>& held_wanted,
                   const std::function<void(std::int64_t, const ElementInfo&)>& visit);

// Whether two catalogues hold the same fact of an id: neither, or equal ones.
template <class T>
bool same_fact(const T* a, const T* b) {
  return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
}
template <class T>
bool same_fact(const std::optional<T>& a, const std::optional<T>& b) {
  return a == b;
}

// The catalogue with every fact at hand, for the few readers that must see
// all of them: a search for the elements that name an id, a count over the
// whole document, a digest of every type. A reader that knows its ids asks
// the lookups above instead; walking the whole catalogue through this one
// call keeps the readers that need everything easy to find. With held
// types, every one is read and the stored facts come from a catalogue made
// with them (its meshes and placements are not copied: read those from
// `model`).
const ModelGeometry& all_facts(const ModelGeometry& model);

// `all_facts` for a reader that walks them once and is done (the snapshot's
// body): with held types, a catalogue made for it and freed with the last
// handle, unless one is kept already.
class FactsForOnePass {
 public:
  explicit FactsForOnePass(const ModelGeometry& model);
  const ModelGeometry& get() const { return owned_ ? *owned_ : *model_; }

 private:
  const ModelGeometry* model_;
  std::shared_ptr<const ModelGeometry> owned_;
};

}  // namespace quelmar
