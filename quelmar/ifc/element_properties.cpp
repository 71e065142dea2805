#include "quelmar/ifc/element_properties.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <tbb/concurrent_queue.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/ascending_runs.hpp"
#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/property_runs.hpp"
#include "quelmar/schema/builtin_names.hpp"

namespace quelmar {
namespace {

enum class UnitSort : std::uint8_t { Plain, Length, Angle };

const std::string* name_of(const ModelGeometry& g, std::int64_t id) { return find_name(g, id); }

std::optional<std::int32_t> as_builtin_id(std::int64_t id) {
  if (id < std::numeric_limits<std::int32_t>::min() ||
      id > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(id);
}

// None when the parameter is skipped: a negative id that names no built-in parameter.
std::optional<std::string> parameter_label(const ModelGeometry& g, std::int64_t param_id) {
  const auto builtin = as_builtin_id(param_id);
  if (param_id < 0 && (!builtin || !builtin_parameter_name(*builtin))) return std::nullopt;
  if (builtin)
    if (auto label = builtin_parameter_label(*builtin)) return label;
  if (const std::string* name = name_of(g, param_id)) return *name;
  return fmt::format("Parameter {}", param_id);
}

std::string_view spec_of(const ModelGeometry& g, std::int64_t param_id) {
  const auto found = g.param_spec.find(param_id);
  return found == g.param_spec.end() ? std::string_view{} : std::string_view(found->second);
}

UnitSort unit_sort(std::string_view spec) {
  if (spec.find(":length-") != std::string_view::npos ||
      spec.find(":distance-") != std::string_view::npos)
    return UnitSort::Length;
  if (spec.find(":angle-") != std::string_view::npos) return UnitSort::Angle;
  return UnitSort::Plain;
}

std::string property_name(std::string_view base, UnitSort sort, const std::string& label) {
  const std::string_view suffix = sort == UnitSort::Length  ? "Len"
                                  : sort == UnitSort::Angle ? "Ang"
                                                            : "";
  return fmt::format("{}{}: {}", base, suffix, label);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The value of a reference to an element: the element's name, else its id.
// (Templates over the property cache below, which keeps the names.)
template <class Cache>
PropertyValue referenced(Cache& cache, std::int64_t target) {
  if (const SharedText* name = cache.name_text(target)) return TextValue{*name};
  return IntegerValue{target};
}

template <class Cache>
PropertyValue type_param_value(Cache& cache, const TypeParamRaw& raw, std::string_view spec,
                               UnitSort sort) {
  if (raw.text) return TextValue{*raw.text};
  if (raw.elem) return referenced(cache, *raw.elem);
  if (contains(spec, "int64") || contains(spec, "bool") || contains(spec, "yesno"))
    return IntegerValue{raw.int_value};
  if (raw.real == 0 && sort != UnitSort::Length) {
    if (sort == UnitSort::Angle || contains(spec, "number")) return RealValue{raw.real};
    return IntegerValue{raw.int_value};
  }
  return RealValue{raw.real};
}

template <class Cache>
PropertyValue instance_param_value(Cache& cache, const ParamValue& value) {
  return std::visit(
      [&](const auto& v) -> PropertyValue {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ParamValue::Double>)
          return RealValue{v.value};
        else if constexpr (std::is_same_v<V, ParamValue::Int>)
          return IntegerValue{v.value};
        else if constexpr (std::is_same_v<V, ParamValue::Text>)
          return TextValue{v.value};
        else
          return referenced(cache, v.value);
      },
      value.value);
}

// The level an element without a level of its own names among its
// references: the first "…Level…" reference to a level with an elevation.
std::optional<std::int64_t> level_among(const ModelGeometry& g, const ElementRefs& refs) {
  for (const auto& [field, target] : refs)
    if (contains(field, "Level") && find_level_elevation(g, target)) return target;
  return std::nullopt;
}

// The answer a cache gave last and what it was asked for, looked at before
// the cache's search: a thread's elements come in id order, and those made
// one after another are mostly alike (of one class, holding the very lists
// of the element before), so that each search found what the one before
// had found. Each of the cache's asks keeps its answer here the same way.
template <class Key, class Answer>
class LastAsked {
 public:
  // The answer last kept, where `same` says it was given for what is
  // asked now (handed the key and the answer); null otherwise.
  template <class Same>
  const Answer* find_if(Same same) const {
    return last_ && same(last_->first, last_->second) ? &last_->second : nullptr;
  }
  const Answer* find(const Key& key) const {
    return find_if([&key](const Key& kept, const Answer&) { return kept == key; });
  }
  // Keeps `answer` as the one given for `key`, and gives it back.
  const Answer& keep(Key key, Answer answer) {
    last_.emplace(std::move(key), std::move(answer));
    return last_->second;
  }

 private:
  std::optional<std::pair<Key, Answer>> last_;
};

// The names of the properties every element may get, kept for the process:
// copies of them count no references.
const LastingText kRevitClass("RevitClass");
const LastingText kLevel("Level");
const LastingText kLevelElevation("LevelElevationFeet");
const LastingText kFamily("Family");
const LastingText kType("Type");

// What the properties of the project's parameters are called, the
// properties of each type, and the names of elements and classes, each made
// once as a shared text rather than once per element: most elements share
// their parameters, types, levels and classes. One per thread, so that the
// elements a thread handles copy only texts no other thread counts on.
class PropertyCache {
 public:
  explicit PropertyCache(const ModelGeometry& g) : g_(g) {}

  struct ParamNames {
    SharedText type_name, own_name;  // "TypeParam…: label", "Param…: label"
    std::string_view spec;
    UnitSort sort = UnitSort::Plain;
  };
  // None when the parameter is skipped.
  const ParamNames* names(std::int64_t param_id) {
    auto [at, fresh] = params_.try_emplace(param_id);
    if (fresh)
      if (const auto label = parameter_label(g_, param_id)) {
        const std::string_view spec = spec_of(g_, param_id);
        const UnitSort sort = unit_sort(spec);
        at->second = ParamNames{property_name("TypeParam", sort, *label),
                                property_name("Param", sort, *label), spec, sort};
      }
    return at->second ? &*at->second : nullptr;
  }

  // The element's name; null when it has none.
  const SharedText* name_text(std::int64_t id) {
    auto [at, fresh] = element_names_.try_emplace(id);
    if (fresh)
      if (const std::string* name = name_of(g_, id)) at->second = SharedText(*name);
    return at->second ? &*at->second : nullptr;
  }

  // Keyed by the text itself, which the geometry keeps for as long as the
  // cache lives: every element of a class has its own copy of the name.
  // The last class asked is asked again first: elements come in id order,
  // and those made one after another are mostly of one class, whose name's
  // hash and search for each of a large project's elements was a tenth of
  // their lists' making.
  const SharedText& class_text(const std::string& name) {
    if (const SharedText* const* last = last_class_.find(name)) return **last;
    auto [at, fresh] = class_names_.try_emplace(name);
    if (fresh) at->second = SharedText(name);
    return *last_class_.keep(at->first, &at->second);
  }

  // The element's type, as ModelGeometry::type_id_of gives it. Whether a
  // reference names a type is kept: most elements refer to the same few
  // levels, phases and types, and the two ordered lookups per reference
  // were a quarter of the attachment.
  std::optional<std::int64_t> type_of(const ElementInfo& info) {
    for (const auto& [field, target] : info.refs) {
      auto [at, fresh] = named_types_.try_emplace(target, false);
      if (fresh) at->second = g_.is_named_type(target);
      if (at->second) return target;
    }
    return std::nullopt;
  }

  // The runs this thread's elements share.
  PropertyRuns& runs() { return runs_; }

  // What an element's references give its properties: its type (as
  // ModelGeometry::type_id_of), the type's family, else whatever family
  // the element names (ModelGeometry::family_id_of), and the level they
  // name. Kept by the references' list, which elements alike share: each
  // of them asked the same of every reference again.
  struct RefFacts {
    std::optional<std::int64_t> type, family, level;
  };
  // The list the element before held is asked first: most elements hold
  // the very lists of the one before them, and the search for each missed
  // the cache.
  RefFacts ref_facts(const ElementInfo& info) {
    const void* const list = &info.refs.items();
    if (const RefFacts* last = last_refs_.find(list)) return *last;
    RefFacts facts;
    if (const auto known = ref_facts_.find(list); known != ref_facts_.end()) {
      facts = known->second;
    } else {
      facts.type = type_of(info);
      facts.family = g_.family_id_of(info, facts.type);
      facts.level = level_among(g_, info.refs);
      if (ref_facts_.size() < kMostRemembered) ref_facts_.emplace(list, facts);
    }
    return last_refs_.keep(list, facts);
  }

  // The run of an element's own parameters (those with a name, in its
  // order), as `runs().shared` gives it. Kept by the parameters' list,
  // which elements alike share: each of them made the same run again, a
  // name looked up and a value made for every parameter, then the run
  // hashed and compared whole with the known ones.
  SharedList<Property> params_run(const ParamList& element_params) {
    const void* const list = &element_params.items();
    // As the references' facts, the list the element before held first.
    if (const SharedList<Property>* last = last_params_.find(list)) return *last;
    if (const auto known = params_runs_.find(list); known != params_runs_.end())
      return last_params_.keep(list, known->second);
    thread_local std::vector<Property> params;
    params.clear();
    for (const auto& [param_id, value] : element_params)
      if (const ParamNames* n = names(param_id))
        params.push_back({n->own_name, instance_param_value(*this, value)});
    SharedList<Property> run = runs_.shared(params);
    if (params_runs_.size() < kMostRemembered) params_runs_.emplace(list, run);
    last_params_.keep(list, run);
    // An element of very many parameters does not leave its room with the
    // thread.
    if (params.capacity() > 4096) params = {};
    return run;
  }

  // What an element's first run is made from besides the properties it
  // had after its id: its class's text, and with facts its level, family
  // and type.
  struct AlikeSource {
    const SharedText* revit_class = nullptr;
    bool facts = false;
    std::optional<std::int64_t> level, family, type;
    friend bool operator==(const AlikeSource&, const AlikeSource&) = default;
  };
  // The first run made from `source` after `had` (whose properties it
  // takes), shared with every element's made from the same: most elements
  // of a project share a few, and making each run to compare it with the
  // known ones copied and compared every property of the element's type.
  SharedList<Property> alike_run(const AlikeSource& source, std::span<const Property> had) {
    // The run the element before took, asked first: elements alike come
    // one after another, and the hash of each one's properties and the
    // search by it were most of the run's finding.
    if (const SharedList<Property>* last = last_alike_.find_if(
            [&](const std::pair<AlikeSource, std::size_t>& kept, const SharedList<Property>& run) {
              return kept.first == source && kept.second == had.size() &&
                     kept.second <= run.size() &&
                     same_property_run(std::span(run.items()).first(had.size()), had);
            }))
      return *last;
    std::size_t key = property_run_hash(had);
    for (const std::uint64_t part :
         {reinterpret_cast<std::uintptr_t>(source.revit_class), std::uint64_t{source.facts},
          static_cast<std::uint64_t>(source.level.value_or(0)) + source.level.has_value(),
          static_cast<std::uint64_t>(source.family.value_or(0)) + source.family.has_value(),
          static_cast<std::uint64_t>(source.type.value_or(0)) + source.type.has_value()})
      key = (key ^ part) * 0x9e3779b97f4a7c15ULL;
    if (const auto known = alike_.find(key); known != alike_.end())
      for (const KnownAlike& k : known->second)
        if (k.source == source && k.had <= k.run.size() &&
            same_property_run(std::span(k.run.items()).first(k.had), had)) {
          return last_alike_.keep({k.source, k.had}, k.run);
        }
    thread_local std::vector<Property> alike;
    alike.clear();
    // Copied, not moved: `had` may be a run other elements share. Only a
    // run not met before comes here, a few hundred times an open.
    alike.insert(alike.end(), had.begin(), had.end());
    if (source.revit_class) alike.push_back({kRevitClass, TextValue{*source.revit_class}});
    if (source.level) {
      if (const SharedText* name = name_text(*source.level))
        alike.push_back({kLevel, TextValue{*name}});
      if (const auto elevation = find_level_elevation(g_, *source.level))
        alike.push_back({kLevelElevation, RealValue{*elevation}});
    }
    if (source.family)
      if (const SharedText* name = name_text(*source.family))
        alike.push_back({kFamily, TextValue{*name}});
    if (source.type) {
      if (const SharedText* name = name_text(*source.type))
        alike.push_back({kType, TextValue{*name}});
      const std::vector<Property>& typed = type_properties(*source.type);
      alike.insert(alike.end(), typed.begin(), typed.end());
    }
    SharedList<Property> run = runs_.shared(alike);
    last_alike_.keep({source, had.size()}, run);
    if (remembered_alike_ < kMostRemembered) {
      alike_[key].push_back({source, had.size(), run});
      ++remembered_alike_;
    }
    if (alike.capacity() > 4096) alike = {};
    return run;
  }

  const std::vector<Property>& type_properties(std::int64_t type) {
    auto [at, fresh] = types_.try_emplace(type);
    if (fresh)
      if (const auto* params = find_type_params(g_, type))
        for (const auto& [param_id, raw] : *params)
          if (const ParamNames* n = names(param_id))
            at->second.push_back({n->type_name, type_param_value(*this, raw, n->spec, n->sort)});
    return at->second;
  }

 private:
  const ModelGeometry& g_;
  std::unordered_map<std::int64_t, std::optional<ParamNames>> params_;
  std::unordered_map<std::int64_t, std::optional<SharedText>> element_names_;
  std::unordered_map<std::string_view, SharedText> class_names_;
  std::unordered_map<std::int64_t, std::vector<Property>> types_;
  std::unordered_map<std::int64_t, bool> named_types_;
  PropertyRuns runs_;
  std::unordered_map<const void*, SharedList<Property>> params_runs_;
  std::unordered_map<const void*, RefFacts> ref_facts_;
  // The lists `ref_facts` and `params_run` were asked of last, and their answers.
  LastAsked<const void*, RefFacts> last_refs_;
  LastAsked<const void*, SharedList<Property>> last_params_;
  struct KnownAlike {
    AlikeSource source;
    std::size_t had = 0;  // how many of the run's properties the element had
    SharedList<Property> run;
  };
  // A project whose elements seldom repeat does not fill the cache with them.
  static constexpr std::size_t kMostRemembered = std::size_t{1} << 14;
  std::unordered_map<std::size_t, std::vector<KnownAlike>> alike_;
  // The source and properties `alike_run` was asked for last, and its run.
  LastAsked<std::pair<AlikeSource, std::size_t>, SharedList<Property>> last_alike_;
  // The text `class_text` gave last, and the name it gave it for.
  LastAsked<std::string_view, const SharedText*> last_class_;
  std::size_t remembered_alike_ = 0;
};

// What an entity's list is made from of the model: its element id (none for
// an entity without one), its facts and its class name (null without).
struct EntityFacts {
  std::optional<std::int64_t> id;
  const ElementInfo* info = nullptr;
  const std::string* class_name = nullptr;
};

EntityFacts entity_facts(const ModelGeometry& g, const IfcEntity& entity) {
  EntityFacts facts{ifc_entity_source_id(entity)};
  if (!facts.id) return facts;
  facts.info = find_info(g, *facts.id);
  if (const auto cls = g.classes.find(*facts.id); cls != g.classes.end())
    facts.class_name = &cls->second;
  return facts;
}

// The facts of every entity, as `entity_facts` gives them: the ids sorted
// and met along the model's tables in their own order, where a look-up of
// each down the trees of every element's facts and class mostly missed the
// cache (two for each of a large project's 330,000 entities); the facts are
// met along their flat list, not their tree. The ids are
// read, sorted and met along the tables on the pool, each slice of the
// sorted ids stepping on from where its first id lies: one walk of both
// trees after another kept seven threads idle for a tenth of a second. An
// id the facts lack is asked after, in id order, as `find_info` asks it (a
// held type's: its records are read one at a time).
std::vector<EntityFacts> all_entity_facts(const ModelGeometry& g, const ElementInfoList& infos,
                                          std::span<const IfcEntity> entities) {
  std::vector<EntityFacts> out;
  resize_backed_on_pool(out, entities.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, entities.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                        out[i].id = ifc_entity_source_id(entities[i]);
                    });
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i)
    if (out[i].id) order.emplace_back(*out[i].id, i);
  // Each pair once: sorted alike on any number of threads. The entities
  // come as a few runs ascending by id as a rule.
  sort_ascending_runs(order);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      if (range.empty()) return;
                      const std::int64_t first = order[range.begin()].first;
                      auto info = std::ranges::lower_bound(infos, first, {},
                                                           &ElementInfoList::value_type::first);
                      auto cls = g.classes.lower_bound(first);
                      for (std::size_t k = range.begin(); k != range.end(); ++k) {
                        const auto& [id, i] = order[k];
                        while (info != infos.end() && info->first < id) ++info;
                        while (cls != g.classes.end() && cls->first < id) ++cls;
                        if (info != infos.end() && info->first == id) out[i].info = info->second;
                        if (cls != g.classes.end() && cls->first == id)
                          out[i].class_name = &cls->second;
                      }
                    });
  for (const auto& [id, i] : order)
    if (out[i].info == nullptr) out[i].info = find_info(g, id);
  return out;
}

// The list of an element's `own` properties (up to its ElementId), then the
// run alike elements share, made of the `rest` it had after them (copied
// where the run is new) and its facts, then its parameters.
PropertyList properties_after(PropertyCache& cache, const EntityFacts& facts,
                              std::vector<Property> own, std::span<const Property> rest) {
  const ElementInfo* info = facts.info;
  PropertyCache::AlikeSource source;
  if (facts.class_name) source.revit_class = &cache.class_text(*facts.class_name);
  if (info) {
    source.facts = true;
    // The level (its own, else one with an elevation its references name,
    // or none), the type's family, else whatever family the element names,
    // and the type.
    const PropertyCache::RefFacts refs = cache.ref_facts(*info);
    source.type = refs.type;
    source.level = info->level ? info->level : refs.level;
    source.family = refs.family;
  }
  SharedList<Property> alike = cache.alike_run(source, rest);
  // The parameters that have a name, in the element's order.
  SharedList<Property> params = info ? cache.params_run(info->params) : SharedList<Property>();
  return PropertyList(std::move(own), std::move(alike), std::move(params));
}

// The entity's whole property list: the properties it has (moved out of
// it) and its own after them. None for an entity without an element id.
//
// The list is kept for as long as the model lives, once per element: the
// properties up to its ElementId are its own, and what follows comes in two
// runs the thread shares between elements whose runs are the same (what the
// element's kind, level and type give it; its parameters), where a list of
// its own for each was half the file's size again on a large project.
std::optional<PropertyList> properties_of(PropertyCache& cache, IfcEntity& entity,
                                          const EntityFacts& facts) {
  const auto id = facts.id;
  if (!id) return std::nullopt;
  PropertyList& list = std::get<BuildingElement>(entity).property_set->properties;
  // Asked of a view whose length is known: asked of the literal, each
  // element's every property measured it again.
  static constexpr std::string_view kElementIdName = "ElementId";
  const auto is_element_id = [](const Property& p) {
    return p.name == kElementIdName && std::holds_alternative<IntegerValue>(p.value);
  };
  // Own items that end at the first ElementId and fill their room (as the
  // annotation of an element by its id makes them) are the element's own
  // as they are, and the runs after them are read where they lie, or from
  // one copy where there are two: the list made one and its own items were
  // copied out of it again, a heap block for each of a large project's
  // elements. Other own items are copied, so that no list keeps room it
  // does not fill.
  if (const std::vector<Property>& held = list.own();
      !held.empty() && held.size() == held.capacity() &&
      std::find_if(held.begin(), held.end(), is_element_id) == held.end() - 1) {
    // A single run (as the annotation gives one) is read where it lies,
    // which the list keeps through the call: copied out, it was a copy of
    // every one of its properties, made and dropped, for each of a large
    // project's elements, whose run the element before mostly had.
    if (list.shared(0).empty() || list.shared(1).empty()) {
      const std::vector<Property>& only =
          list.shared(0).empty() ? list.shared(1).items() : list.shared(0).items();
      return properties_after(cache, facts, list.take_own(), only);
    }
    thread_local std::vector<Property> rest;
    rest.clear();
    for (std::size_t run = 0; run < 2; ++run)
      rest.insert(rest.end(), list.shared(run).begin(), list.shared(run).end());
    PropertyList made = properties_after(cache, facts, list.take_own(), rest);
    // Let go of past some thousands, as the alike runs are: an element's
    // long parameter run would stay held on the thread.
    rest.clear();
    if (rest.capacity() > 4096) rest = {};
    return made;
  }
  std::vector<Property>& had = list.edit();
  auto first_shared = std::find_if(had.begin(), had.end(), is_element_id);
  if (first_shared != had.end()) ++first_shared;
  std::vector<Property> own(std::make_move_iterator(had.begin()),
                            std::make_move_iterator(first_shared));
  return properties_after(cache, facts, std::move(own), std::span(first_shared, had.end()));
}

// What the held ids' search asks of each reference target, kept for the
// block of elements one thread searches: the elements of a block refer to
// the same few types, levels and phases, and the searches down the trees
// of every type, name and family for each reference were most of the
// search's time.
class TargetFacts {
 public:
  explicit TargetFacts(const ModelGeometry& g) : g_(g) {}

  // A type whose record is held.
  bool held_type(std::int64_t id) {
    return remembered(held_type_, id,
                      [&] { return g_.types.contains(id) && g_.held_types->holds(id); });
  }
  // As ModelGeometry::type_id_of, for an element of these references.
  std::optional<std::int64_t> type_of(const ElementRefs& refs) {
    for (const auto& [field, target] : refs)
      if (remembered(named_type_, target, [&] { return g_.is_named_type(target); })) return target;
    return std::nullopt;
  }
  // As ModelGeometry::family_id_of, for an element of these references.
  std::optional<std::int64_t> family_of(const ElementRefs& refs, std::optional<std::int64_t> type) {
    if (type)
      if (const auto family = type_family(*type)) return family;
    for (const auto& [field, target] : refs)
      if (const auto family = type_family(target)) return family;
    return std::nullopt;
  }

 private:
  template <class Value, class Find>
  static Value remembered(std::unordered_map<std::int64_t, Value>& known, std::int64_t id,
                          const Find& find) {
    const auto [at, fresh] = known.try_emplace(id);
    if (fresh) at->second = find();
    return at->second;
  }
  std::optional<std::int64_t> type_family(std::int64_t id) {
    return remembered(family_, id, [&] { return find_type_family(g_, id); });
  }

  const ModelGeometry& g_;
  std::unordered_map<std::int64_t, bool> held_type_, named_type_;
  std::unordered_map<std::int64_t, std::optional<std::int64_t>> family_;
};

// The held types and families the lists will name, read before the lists
// are made: each stream once for all of them, where a read of its own for
// each, as the lists asked, was most of the attachment on a project that
// holds its families.
// Which ids are held depends on an element's references alone, which
// elements alike share as one list: each block of entities gives its
// distinct lists once (the facts met once, for both searches below), and
// the held ids `wanted` gives for each list are gathered on the pool block
// by block and put together in the entities' order. A few look-ups for
// each of a large project's 330,000 entities, made one after another, kept
// seven threads idle for a quarter of a second. Each block gives each id
// once (the read takes them as a set): the elements of a block name the
// same few types, and the read, which searches the held ids for each it is
// given on one thread, was given one per reference of every element.
constexpr std::size_t kHeldBlock = 1024;

std::vector<std::vector<const ElementRefs*>> refs_by_block(std::span<const EntityFacts> facts) {
  std::vector<std::vector<const ElementRefs*>> by_block((facts.size() + kHeldBlock - 1) /
                                                        kHeldBlock);
  tbb::parallel_for(std::size_t{0}, by_block.size(), [&](std::size_t block) {
    std::vector<const ElementRefs*>& lists = by_block[block];
    const std::size_t end = std::min(facts.size(), (block + 1) * kHeldBlock);
    for (std::size_t i = block * kHeldBlock; i < end; ++i)
      if (facts[i].info) lists.push_back(&facts[i].info->refs);
    // The same list, shared, once; lists alike but made apart each once.
    const auto by_items = [](const ElementRefs* a, const ElementRefs* b) {
      return &a->items() < &b->items();
    };
    const auto same_items = [](const ElementRefs* a, const ElementRefs* b) {
      return &a->items() == &b->items();
    };
    std::ranges::sort(lists, by_items);
    const auto [last, tail] = std::ranges::unique(lists, same_items);
    lists.erase(last, tail);
  });
  return by_block;
}

template <class Wanted>
std::vector<std::int64_t> held_ids_of(const ModelGeometry& g,
                                      std::span<const std::vector<const ElementRefs*>> by_block,
                                      const Wanted& wanted) {
  std::vector<std::vector<std::int64_t>> held_by_block(by_block.size());
  tbb::parallel_for(std::size_t{0}, by_block.size(), [&](std::size_t block) {
    TargetFacts targets(g);
    std::vector<std::int64_t>& held = held_by_block[block];
    for (const ElementRefs* refs : by_block[block]) wanted(*refs, targets, held);
    std::ranges::sort(held);
    const auto [last, tail] = std::ranges::unique(held);
    held.erase(last, tail);
  });
  std::vector<std::int64_t> held;
  for (const std::vector<std::int64_t>& ids : held_by_block)
    held.insert(held.end(), ids.begin(), ids.end());
  return held;
}

void read_held_names(const ModelGeometry& g, std::span<const EntityFacts> facts) {
  // Nothing to ask of every entity's references when no type is held.
  if (!g.held_types || g.held_types->ids().empty()) return;
  const std::vector<std::vector<const ElementRefs*>> by_block = refs_by_block(facts);
  g.held_types->read(held_ids_of(
      g, by_block,
      [&](const ElementRefs& refs, TargetFacts& targets, std::vector<std::int64_t>& held) {
        for (const auto& [field, target] : refs)
          if (targets.held_type(target)) held.push_back(target);
      }));
  // The families come from the types' own facts, read above (each block's
  // answers are taken after the read, and kept for the block alone).
  g.held_types->read(held_ids_of(
      g, by_block,
      [&](const ElementRefs& refs, TargetFacts& targets, std::vector<std::int64_t>& held) {
        if (const auto family = targets.family_of(refs, targets.type_of(refs));
            family && g.held_types->holds(*family))
          held.push_back(*family);
      }));
}

// The facts' nodes lie apart on the heap, and the first read of each
// element's (its level, then its references' and parameters' lists) was
// most of the lists' making on a large project, waited for one element at a
// time. They are asked for some elements ahead; the entities themselves and
// their facts' list are read in order, which the processor sees for itself.
constexpr std::size_t kFactsAhead = 8;

void ask_for_facts(const ElementInfo* info) {
  if (info == nullptr) return;
  __builtin_prefetch(&info->level);
  __builtin_prefetch(&info->refs);
  __builtin_prefetch(&info->params);
}

}  // namespace

void attach_element_properties(const ModelGeometry& g, IfcEntity& entity) {
  PropertyCache cache(g);
  if (auto properties = properties_of(cache, entity, entity_facts(g, entity)))
    std::get<BuildingElement>(entity).property_set->properties = std::move(*properties);
}

void attach_all_element_properties(const ModelGeometry& geometry, std::span<IfcEntity> entities) {
  attach_all_element_properties(geometry, element_info_list(geometry), entities);
}

void attach_all_element_properties(const ModelGeometry& geometry, ElementInfoList infos,
                                   std::span<IfcEntity> entities) {
  const std::vector<EntityFacts> facts = all_entity_facts(geometry, infos, entities);
  // Read no more: not held through the lists' making, the conversion's peak.
  infos = ElementInfoList();
  read_held_names(geometry, facts);
  // Made from a function: given the geometry itself, the container would
  // keep a copy of the whole model (meshes and all) to construct from.
  tbb::enumerable_thread_specific<PropertyCache> caches([&] { return PropertyCache(geometry); });
  // Each list is built on the pool in the worker's own memory and put in
  // place there at once. The list it replaces may lie in another thread's
  // memory (the calling thread's, as a rule), and workers that free such
  // memory queue for that allocator's lock: a worker hands the lists it
  // replaced to the calling thread, which frees them whenever it runs a
  // piece of the loop itself, and the rest at the end.
  const std::thread::id caller = std::this_thread::get_id();
  using Replaced = std::vector<PropertyList>;
  tbb::concurrent_queue<Replaced> handed;
  const auto free_handed = [&] {
    for (Replaced done; handed.try_pop(done);) done.clear();
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, entities.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      PropertyCache& cache = caches.local();
                      const bool on_caller = std::this_thread::get_id() == caller;
                      Replaced replaced;
                      if (!on_caller) replaced.reserve(range.size());
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        if (i + kFactsAhead < facts.size())
                          ask_for_facts(facts[i + kFactsAhead].info);
                        auto list = properties_of(cache, entities[i], facts[i]);
                        if (!list) continue;
                        auto& properties =
                            std::get<BuildingElement>(entities[i]).property_set->properties;
                        std::swap(properties, *list);
                        if (!on_caller) replaced.push_back(std::move(*list));
                      }
                      if (on_caller)
                        free_handed();
                      else if (!replaced.empty())
                        handed.push(std::move(replaced));
                    });
  free_handed();
}

}  // namespace quelmar
