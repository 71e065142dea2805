// Finishing a geometry scan into the model: which elements are placed, which
// are left out and why, their symbol instances resolved into placements.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_group.h>

#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/grep_mesh/alike_mesh_lists.hpp"
#include "quelmar/grep_mesh/gather_in_order.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/instance_resolution.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/word_sort.hpp"

namespace quelmar {

namespace {

// Elements of these classes exist only to build families; a project shows
// them nowhere.
constexpr std::array<std::string_view, 6> kFamilyEditorClasses = {
    "GenSweep", "GeomCombination", "SketchPlane", "CurveElem", "RefPlane", "Symbol"};
// What of them a family's own 3D view leaves out: its forms (sweeps and
// their joins) are what the family shows; work planes, lines, reference
// planes and types are not drawn as solids.
constexpr std::array<std::string_view, 4> kFamilyDocumentEditorClasses = {
    "SketchPlane", "CurveElem", "RefPlane", "Symbol"};
// Regions a family draws in plan or elevation only (filled and masking
// regions): flat, and never in a 3D view.
constexpr std::array<std::string_view, 1> kPlanOnlyClasses = {"FilledRegion"};

// Elements of these classes carry graphics that a model view hides unless
// asked: rooms, areas, analytical and energy models, mass data, parts.
constexpr std::array<std::string_view, 17> kHiddenByDefaultClasses = {"RoomElem",
                                                                      "AreaElem",
                                                                      "AnalyticalPanel",
                                                                      "AnalyticalMember",
                                                                      "AnalyticalOpening",
                                                                      "AnalyticalElement",
                                                                      "AnalyticalModel",
                                                                      "AnalyticalLink",
                                                                      "MassLevelData",
                                                                      "MassZone",
                                                                      "DPart",
                                                                      "GuideGrid",
                                                                      "EnergyAnalysisSurface",
                                                                      "EnergyAnalysisOpening",
                                                                      "EnergyAnalysisSpace",
                                                                      "EnergyAnalysisZone",
                                                                      "ZoneElement"};

template <std::size_t N>
std::vector<std::uint16_t> tags_of(const ClassTable& table,
                                   const std::array<std::string_view, N>& names) {
  std::vector<std::uint16_t> tags;
  for (const std::string_view name : names)
    if (const auto tag = table.tag_of(name)) tags.push_back(*tag);
  return tags;
}

bool derives_from_any(const ClassTable& table, std::uint16_t tag,
                      const std::vector<std::uint16_t>& bases) {
  if (tag < kFirstClassTag ||
      static_cast<std::size_t>(tag - kFirstClassTag) >= table.classes.size())
    return false;
  for (const std::uint16_t base : bases)
    if (table.derives_from(tag, base)) return true;
  return false;
}

// The categories by id, of an id listed more than once its first, as
// `first_of_each` takes them, but put in id order by the words' radix sort
// (an id and where it came in each word) and each id's first alone kept:
// the partitions' walks interleave their ids, and the stable sort of some
// hundred thousand pairs compared one by one was most of taking them. Ids
// outside 32 bits (a damaged file's) are left to `first_of_each`'s sort.
SortedIdMap<std::int64_t> categories_by_id(
    std::vector<std::pair<std::int64_t, std::int64_t>> entries) {
  const auto fits = [](const auto& entry) {
    return entry.first >= 0 && entry.first <= std::int64_t{UINT32_MAX};
  };
  const auto id_of = [](const auto& entry) { return entry.first; };
  if (entries.size() > UINT32_MAX || std::ranges::is_sorted(entries, {}, id_of) ||
      !std::ranges::all_of(entries, fits))
    return SortedIdMap<std::int64_t>::first_of_each(std::move(entries));
  std::vector<std::uint64_t> words(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    words[i] = static_cast<std::uint64_t>(entries[i].first) << 32 | i;
  sort_words_by_high_half(words);
  const auto first_of_its_id = [&](std::size_t k) {
    return k == 0 || words[k] >> 32 != words[k - 1] >> 32;
  };
  std::size_t distinct = 0;
  for (std::size_t k = 0; k < words.size(); ++k) distinct += first_of_its_id(k) ? 1 : 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> in_order;
  in_order.reserve(distinct);
  for (std::size_t k = 0; k < words.size(); ++k)
    if (first_of_its_id(k)) in_order.push_back(entries[static_cast<std::uint32_t>(words[k])]);
  return SortedIdMap<std::int64_t>::first_of_each(std::move(in_order));
}

// In a family document, whether an element owned only by a family is the
// document's own: its family is the document's, which has no name (loaded
// families carry theirs), and the element table lists both.
bool own_family_element(const GeometryScan& scan, const std::map<std::int64_t, std::string>& names,
                        std::int64_t id) {
  const auto family = scan.family_owned.find(id);
  if (family == scan.family_owned.end()) return false;
  if (names.contains(family->second)) return false;
  const auto& listed = scan.family_document->listed;
  return !listed || (listed->contains(id) && listed->contains(family->second));
}

// A family's forms store no category ("none", −1): they are of the
// family's category, as the family's user sees them.
void take_family_category(const GeometryScan& scan, std::int64_t id,
                          SortedIdMap<std::int64_t>& categories) {
  const auto own = categories.find(id);
  if (own != categories.end() && own->second != -1) return;
  const auto family = scan.family_owned.find(id);
  if (family == scan.family_owned.end()) return;
  const auto category = scan.family_categories.find(family->second);
  if (category == scan.family_categories.end() || category->second == -1) return;
  categories.insert_or_assign(id, category->second);
}

// The class tag of each of `ids` (ascending), none for an id without one,
// of the tags settled (ascending): on the pool, each slice of the ids along
// the tags from the first of them its own. A look-up of each down the tree
// of every element's tag mostly missed the cache (two for each element
// with graphics, the largest share of the finish's look-ups on a large
// project); one walk along both orders was most of a step of the finish.
std::vector<std::optional<std::uint16_t>> tags_in_id_order(
    std::span<const std::pair<std::int64_t, std::uint16_t>> settled,
    std::span<const std::int64_t> ids) {
  std::vector<std::optional<std::uint16_t>> tags(ids.size());
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, ids.size(), 4096),
      [&](const tbb::blocked_range<std::size_t>& range) {
        auto tag = std::ranges::lower_bound(settled, ids[range.begin()], {},
                                            &std::pair<std::int64_t, std::uint16_t>::first);
        for (std::size_t i = range.begin(); i != range.end() && tag != settled.end(); ++i) {
          while (tag != settled.end() && tag->first < ids[i]) ++tag;
          if (tag != settled.end() && tag->first == ids[i]) tags[i] = tag->second;
        }
      });
  return tags;
}

// The types `link_class_tags` makes of the tags settled, without the table
// of the tags: for a finish whose model keeps none (`keep_class_tags`). An id
// the table holds already was not made a type by its tag here, as there.
void link_class_types(GeometryScan& scan,
                      std::span<const std::pair<std::int64_t, std::uint16_t>> settled) {
  auto held = scan.class_tags.begin();
  for (const auto& [id, tag] : settled) {
    while (held != scan.class_tags.end() && held->first < id) ++held;
    if (held != scan.class_tags.end() && held->first == id) continue;
    if (class_flag(scan.type_classes, tag)) scan.types.insert(scan.types.end(), id);
  }
}

// Which of the elements with graphics are types with graphics of their
// own, into the model in id order. `ids`, `builds` and `tags` are the
// graphics' ids, builds and class tags in id order; a type is an element
// of a type's class (as the scan's types are made). Only a type's build is
// looked at: a look at every element's build mostly missed the cache.
void take_types_with_graphics(const GeometryScan& scan, std::span<const std::int64_t> ids,
                              std::span<GrepBuild* const> builds,
                              std::span<const std::optional<std::uint16_t>> tags,
                              ModelGeometry& model) {
  std::vector<std::uint8_t> drawn_type(ids.size(), 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ids.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                        drawn_type[i] = tags[i] && class_flag(scan.type_classes, *tags[i]) &&
                                        has_geometry(*builds[i]);
                    });
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (drawn_type[i]) model.types_with_graphics.insert(model.types_with_graphics.end(), ids[i]);
}

// The class name of every element with graphics, in one list sorted by id
// (a tree's node each was a heap block kept for nearly every element of a
// project): it reads only the ids and their tags.
void take_classes(const ClassTable& table, std::span<const std::int64_t> ids,
                  std::span<const std::optional<std::uint16_t>> tags,
                  SortedIdMap<std::string>& classes) {
  std::vector<std::pair<std::int64_t, std::string>> named;
  named.reserve(static_cast<std::size_t>(
      std::ranges::count_if(tags, [](const auto& tag) { return tag.has_value(); })));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!tags[i]) continue;
    // The name copied once, into its place: a copy made to be moved in
    // was a second copy of every element's name.
    if (const ClassDef* def = table.class_def(*tags[i]))
      named.emplace_back(ids[i], def->name);
    else
      named.emplace_back(ids[i], std::string());
  }
  classes = SortedIdMap<std::string>::first_of_each(std::move(named));
}

// The symbols placed as instances anywhere: a walk over every build's
// instances (in the order the builds lie, as the list is sorted after), on
// the pool.
void gather_symbols(const BuildTable::Ordered& builds, std::vector<std::int64_t>& symbols) {
  std::vector<std::int64_t> gathered =
      gather_in_order<std::int64_t>(builds.builds.size(), [&](std::size_t n, auto& part) {
        for (const UnresolvedInstance& instance : builds.builds[builds.placed_at(n)]->instances)
          part.push_back(instance.symbol_id);
      });
  tbb::parallel_sort(gathered);
  const auto [last, end] = std::ranges::unique(gathered);
  gathered.erase(last, end);
  symbols = std::move(gathered);
}

// The builds whose meshes the model may place: the `roots` (by position in
// `builds.ids`: the placed and demolished elements) and of every symbol
// their instances place, at any depth (more than the placements reach
// where a budget cuts them, which costs only work). Marked by their
// position in `builds.ids`. Taken a depth at a time, each on the pool: the
// roots first, in the order their builds lie (in id order, every root's
// build was a miss of the cache), then the symbols they place, once each,
// and so on until none is new. Followed one after another, every symbol
// placed was a search of the ids and a look at its build, each a miss of
// the cache.
std::vector<std::uint8_t> reached_by_instances(const BuildTable::Ordered& builds,
                                               std::span<const std::uint8_t> roots) {
  const std::vector<std::int64_t>& ids = builds.ids;
  std::vector<std::uint8_t> reached(ids.size(), 0);
  // The symbols the builds `at_of(0..count)` place, sorted, each once.
  const auto symbols_of = [&](std::size_t count, auto at_of) {
    std::vector<std::int64_t> symbols =
        gather_in_order<std::int64_t>(count, [&](std::size_t i, auto& part) {
          const std::optional<std::size_t> at = at_of(i);
          if (!at) return;
          reached[*at] = 1;
          for (const UnresolvedInstance& instance : builds.builds[*at]->instances)
            part.push_back(instance.symbol_id);
        });
    tbb::parallel_sort(symbols);
    const auto [last, end] = std::ranges::unique(symbols);
    symbols.erase(last, end);
    return symbols;
  };
  std::vector<std::int64_t> symbols =
      symbols_of(ids.size(), [&](std::size_t n) -> std::optional<std::size_t> {
        const std::size_t k = builds.placed_at(n);
        return roots[k] ? std::optional(k) : std::nullopt;
      });
  while (!symbols.empty()) {
    // The builds of the symbols not reached yet: read while nothing marks.
    const std::vector<std::size_t> fresh =
        gather_in_order<std::size_t>(symbols.size(), [&](std::size_t i, auto& part) {
          const auto at = std::ranges::lower_bound(ids, symbols[i]);
          if (at == ids.end() || *at != symbols[i]) return;
          const auto k = static_cast<std::size_t>(at - ids.begin());
          if (!reached[k]) part.push_back(k);
        });
    symbols = symbols_of(fresh.size(), [&](std::size_t i) { return std::optional(fresh[i]); });
  }
  return reached;
}

// The held curved faces of the builds reached drawn in full, the others'
// let go (their diagnostics count the held faces' triangles as the loops
// gave them); then every build's diagnostics summed (a sum, the same in any
// order; in the builds' compact form, the surfaces by tag, and named once
// at the end) and the builds reached with triangles taken into a pool. No walk
// of the instances leads to a build not reached, so the pool holds what the
// model may place and no more, and the room made for the placed meshes is
// sized by it. One walk over the builds in the order they lie, on the pool:
// a walk for each of the three met every build cold again, some 330,000
// misses of the cache each on a large project. A build's faces are drawn
// into its own mesh and diagnostics alone, so the builds are drawn side by
// side (each drawing its faces on the pool too).
MeshPool draw_reached_builds(const GrepClasses& grep, const BuildTable::Ordered& builds,
                             const std::vector<std::uint8_t>& reached,
                             GraphicsDiagnostics& diagnostics) {
  MeshPool pool(builds.builds.size());
  BuildDiagnostics gathered = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, builds.builds.size(), 64), BuildDiagnostics{},
      [&](const tbb::blocked_range<std::size_t>& range, BuildDiagnostics part) {
        for (std::size_t n = range.begin(); n != range.end(); ++n) {
          const std::size_t k = builds.placed_at(n);
          GrepBuild& build = *builds.builds[k];
          if (!build.held.empty()) {
            if (reached[k]) {
              draw_held_faces(grep, build);
            } else {
              build.held = {};
            }
          }
          part.merge(build.diagnostics);
          if (reached[k] && !build.mesh.indices.empty()) pool.mark(static_cast<std::uint32_t>(n));
        }
        return part;
      },
      [](BuildDiagnostics left, const BuildDiagnostics& right) {
        left.merge(right);
        return left;
      });
  gathered.add_to(diagnostics, *grep.table);
  return pool;
}

// Where the builds of the elements `chosen(k)` picks lie in the table, by
// position `k` in `builds.ids`, ascending: the build that lies `n`th in
// memory is at position `n`, so each is the place of its element among the
// builds in memory.
template <class Chosen>
std::vector<std::uint32_t> placed_positions(const BuildTable::Ordered& builds, Chosen chosen) {
  return gather_in_order<std::uint32_t>(builds.ids.size(), [&](std::size_t k, auto& part) {
    if (chosen(k)) part.push_back(static_cast<std::uint32_t>(builds.lies_at(k)));
  });
}

// The held types to the model. An entry the tables hold of a held id came
// from a record of another class before its first held copy (every copy
// of a held class is held or kept with the held ones): it is the id's
// earliest copy.
void hand_over_held_types(GeometryScan& scan, ModelGeometry& model) {
  if (scan.held_types.empty()) return;
  for (auto& [id, copies] : scan.held_types) {
    TypeRecordFacts earlier;
    if (auto name = scan.names.extract(id)) earlier.name = std::move(name.mapped());
    if (auto info = scan.infos.extract(id)) earlier.info = std::move(info.mapped());
    if (auto params = scan.type_params.extract(id))
      earlier.type_params = std::move(params.mapped());
    if (auto family = scan.type_family.extract(id)) earlier.family = family.mapped();
    if (earlier != TypeRecordFacts{})
      copies.insert(copies.begin(), std::make_shared<const TypeRecordFacts>(std::move(earlier)));
  }
  model.held_types = std::make_shared<const HeldTypeFacts>(
      std::move(scan.held_reopen), scan.grep.table, scan.element_pass_tags.vwall,
      std::move(scan.held_types));
  scan.held_types = {};
}

}  // namespace

ModelGeometry GeometryScan::finish(const std::function<void(double)>& done_share,
                                   bool keep_class_tags) && {
  const auto step_done = [&](double share) {
    if (done_share) done_share(share);
  };
  ModelGeometry model;
  const ClassTable& table = classes();
  // The names and element information, linked into their trees (a tenth
  // of a second on one thread on a large project), each on its own: nothing
  // of the finish reads them but the held types' hand-over and a family's
  // own view's choice of what it places, so they are linked beside every
  // step up to the meshes' release. Only the order of the runs decides the
  // trees, not when they are linked.
  tbb::task_group linking;
  linking.run([this] { settle_element_names(*this); });
  linking.run([this] { settle_element_infos(*this); });
  // The ids and where each build lies, in id order, once for every step
  // below: placement, the reasons of what is left out and the model's
  // tables all follow ascending ids. Made beside the class tags settled,
  // which read and write other parts of the scan: one after the other they
  // kept seven threads idle. The steps below read the graphics' tags
  // alone; the tags' table and the types (a node each) are linked beside
  // them, as the names are, the tags settled let go once linked.
  BuildTable::Ordered ordered;
  std::vector<std::pair<std::int64_t, std::uint16_t>> settled;
  tbb::parallel_invoke([&] { settled = settled_class_tags(*this); },
                       [&] { ordered = graphics.in_id_order(); });
  const std::vector<std::int64_t>& graphics_ids = ordered.ids;
  const std::vector<GrepBuild*>& builds = ordered.builds;
  const std::vector<std::optional<std::uint16_t>> graphics_tags =
      tags_in_id_order(settled, graphics_ids);  // as `graphics_ids`
  linking.run([this, keep_class_tags, tags = std::move(settled)] {
    if (keep_class_tags)
      link_class_tags(*this, tags);
    else
      link_class_types(*this, tags);
  });

  // Jobs that read the scan and write parts of the model of their own; the
  // meshes are taken out of the graphics only after them.
  // Ascending, each once: looked up by halving, where a tree of them was
  // a walk of scattered nodes for every element with graphics.
  std::vector<std::int64_t> referenced;
  // The classes whose elements are not placed, looked up by name (a search
  // of the class table each).
  const bool family_document_view = family_document.has_value();
  std::vector<std::uint16_t> family_editor;
  std::vector<std::uint16_t> hidden_classes;
  tbb::parallel_invoke(
      [&] {
        family_editor = family_document_view ? tags_of(table, kFamilyDocumentEditorClasses)
                                             : tags_of(table, kFamilyEditorClasses);
        hidden_classes = tags_of(table, kHiddenByDefaultClasses);
        if (family_document_view) {
          const auto plan_only = tags_of(table, kPlanOnlyClasses);
          hidden_classes.insert(hidden_classes.end(), plan_only.begin(), plan_only.end());
        }
      },
      [&] {
        model.materials = choose_material_colours(std::move(material_name_colours), materials,
                                                  appearance_colours);
      },
      [&] { take_types_with_graphics(*this, graphics_ids, builds, graphics_tags, model); },
      [&] { gather_symbols(ordered, referenced); },
      // The plain record decides whether an instance may move (its
      // category, its family); it may come in a later partition, so only
      // now is it known that an instance never got one. Without it the
      // instance is not movable.
      [&] {
        std::erase_if(movable,
                      [&](const auto& entry) { return !plain_seen.contains(entry.first); });
      });
  step_done(0.35);
  // Beside the linking: nothing below reads the classes.
  linking.run([&] { take_classes(table, graphics_ids, graphics_tags, model.classes); });
  // The tables the linking makes and the hand-over reads, each taken into
  // the model once they are done.
  const auto take_linked = [&] {
    linking.wait();
    model.types = std::move(types);
    if (keep_class_tags) model.class_tags = std::move(class_tags);
    hand_over_held_types(*this, model);
    model.names = std::move(names);
    model.type_family = std::move(type_family);
    model.infos = std::move(infos);
    model.type_params = std::move(type_params);
  };
  // A family's own view asks the names which elements are its own.
  if (family_document_view) take_linked();
  model.movable = std::move(movable);
  model.param_spec = std::move(param_spec);
  model.param_defs = std::move(param_defs);
  model.param_bindings = std::move(param_bindings);
  model.phases = std::move(phases);
  model.compound_types = std::move(compound_types);
  model.level_elevation = std::move(level_elevation);
  model.host_level_ids = std::move(host_level_ids);
  model.element_categories = categories_by_id(std::move(element_category));
  model.decode_errors = graphics_errors;

  // A mass is drawn when one of the project's 3D views shows its category;
  // a family's own document always draws its masses.
  const auto mass_shown = [&](std::int64_t id) {
    const auto mass = hidden_masses.find(id);
    return mass != hidden_masses.end() &&
           (family_document_view || mass_categories_shown.contains(mass->second));
  };
  // What becomes of each element with graphics is decided on the pool (a
  // few look-ups each, for every element of a project), its instances are
  // resolved on the pool, and both are then taken in id order.
  enum class Fate : std::uint8_t { Symbol, FamilyEditor, Hidden, NotPlaced, Demolished, Placed };
  // Of the element at the same place in `graphics_ids`, which is its id:
  // two bytes each, where the id beside them made every one sixteen (some
  // five megabytes of fresh memory on a large project).
  struct Decided {
    Fate fate = Fate::Placed;
    LeftOutReason reason = LeftOutReason::NothingPlaced;
  };
  // What each class makes of its elements, told once per class: a
  // project's elements are of a few hundred classes, and the ancestry of
  // each was searched for some twenty classes per element. Threads that
  // meet a class at once both tell it, alike.
  enum ClassVerdict : std::uint8_t { kUntold, kPlain, kEditor, kHiddenClass };
  std::vector<std::atomic<std::uint8_t>> class_verdicts(table.classes.size());
  const auto verdict_of = [&](std::uint16_t tag) -> std::uint8_t {
    if (tag < kFirstClassTag ||
        static_cast<std::size_t>(tag - kFirstClassTag) >= table.classes.size())
      return kPlain;
    std::atomic<std::uint8_t>& known = class_verdicts[tag - kFirstClassTag];
    std::uint8_t verdict = known.load(std::memory_order_relaxed);
    if (verdict != kUntold) return verdict;
    verdict = derives_from_any(table, tag, family_editor)    ? kEditor
              : derives_from_any(table, tag, hidden_classes) ? kHiddenClass
                                                             : kPlain;
    known.store(verdict, std::memory_order_relaxed);
    return verdict;
  };
  // `placed_as_symbol`: whether `id` is among `referenced`.
  const auto decide = [&](std::int64_t id, std::optional<std::uint16_t> tag,
                          bool placed_as_symbol) -> Decided {
    if (placed_as_symbol) return {Fate::Symbol, LeftOutReason::DrawnByAnother};
    if (tag) {
      const std::uint8_t verdict = verdict_of(*tag);
      if (verdict == kEditor) return {Fate::FamilyEditor, LeftOutReason::FamilyEditorClass};
      if (verdict == kHiddenClass) return {Fate::Hidden, LeftOutReason::HiddenByDefault};
    }
    // A family's void forms show in its solids, cut away.
    if ((hidden.contains(id) && !mass_shown(id)) ||
        (family_document_view && cutting_forms.contains(id)))
      return {Fate::Hidden, LeftOutReason::HiddenByDefault};
    const auto option = element_options.find(id);
    const bool secondary_option =
        option != element_options.end() &&
        (primary_options.empty() || !primary_options.contains(option->second));
    if (const auto tie = owned_or_demolished.find(id);
        tie != owned_or_demolished.end() &&
        !(family_document_view && own_family_element(*this, model.names, id))) {
      const bool demolished_here = !secondary_option && demolished.contains(id);
      return {demolished_here ? Fate::Demolished : Fate::NotPlaced, tie->second};
    }
    if (secondary_option) return {Fate::Hidden, LeftOutReason::SecondaryOption};
    return {Fate::Placed, LeftOutReason::NothingPlaced};
  };
  // One for each element with graphics, backed on the pool before one
  // thread makes them all.
  std::vector<Decided> decided;
  resize_backed_on_pool(decided, graphics_ids.size());
  // The symbols placed are found walking along them beside the ids, both
  // ascending: a search of them for every element with graphics was an
  // eighth of the choice's work on a large project.
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, decided.size(), 64),
      [&](const tbb::blocked_range<std::size_t>& range) {
        auto symbol = std::ranges::lower_bound(referenced, graphics_ids[range.begin()]);
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          const std::int64_t id = graphics_ids[i];
          while (symbol != referenced.end() && *symbol < id) ++symbol;
          decided[i] = decide(id, graphics_tags[i], symbol != referenced.end() && *symbol == id);
        }
      });
  step_done(0.5);
  // Where the placed elements' builds lie in the table, in id order,
  // gathered on the pool; and which are drawn (placed or demolished), as
  // `decided`.
  std::vector<std::uint32_t> placed;
  std::vector<std::uint8_t> drawn(decided.size());
  tbb::parallel_invoke(
      [&] {
        placed = placed_positions(ordered,
                                  [&](std::size_t k) { return decided[k].fate == Fate::Placed; });
      },
      [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, decided.size(), 4096),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                            for (std::size_t k = range.begin(); k != range.end(); ++k)
                              drawn[k] = decided[k].fate == Fate::Placed ||
                                         decided[k].fate == Fate::Demolished;
                          });
      });
  // Only now is it known which meshes the model keeps: the curved faces
  // the scan held unrefined are refined for those alone.
  MeshPool pool =
      draw_reached_builds(grep, ordered, reached_by_instances(ordered, drawn), model.diagnostics);
  MainGroup main{pool, model.meshes, model.unresolved_ids};
  InstanceBudget budget;
  auto placements = resolve_instances_at(graphics, placed, main, budget);
  step_done(0.75);

  // The demolished elements are resolved first, against what the placed
  // ones left of the budget: they read the builds and the main meshes,
  // which the steps below free and share.
  DemolishedGroup group{pool, model.meshes, {}, model.demolished.meshes};
  for (std::size_t k = 0; k < decided.size(); ++k) {
    if (decided[k].fate != Fate::Demolished) continue;
    const std::int64_t id = graphics_ids[k];
    std::vector<MeshInstance> placements;
    budget.start_element();
    resolve_demolished_instances(graphics, id, Transform::identity(), 0, group, budget, placements);
    if (placements.empty()) continue;
    model.demolished.instances.emplace(id, std::move(placements));
    if (const auto category = demolished_categories.find(id);
        category != demolished_categories.end())
      model.demolished.categories.emplace(id, category->second);
  }
  model.instance_steps_cut = budget.steps_cut;
  step_done(0.9);

  // `decided` is in id order, so placement follows ascending ids, and so
  // do the reasons of what is left out. Two trees of a node per element,
  // made one after another: beside them, the meshes alike are made to share
  // their lists, and the builds, of no more use, are freed. What the builds
  // hold (the meshes not placed, the lists of every element's instances and
  // statistics) is freed on the pool: freed with the scan, one element
  // after another, it kept seven threads idle for a tenth of a second or
  // more on a large model. The emptied builds' own list goes with the scan,
  // which the caller may release on the pool.
  const auto take_placed = [&] {
    const auto leave_out = [&](std::int64_t id, LeftOutReason reason) {
      model.left_out.emplace_hint(model.left_out.end(), id, reason);
    };
    auto next_placed = placements.begin();
    for (std::size_t k = 0; k < decided.size(); ++k) {
      const std::int64_t id = graphics_ids[k];
      const auto [fate, reason] = decided[k];
      switch (fate) {
        case Fate::Symbol: break;
        case Fate::FamilyEditor: ++model.family_editor_elements; break;
        case Fate::Hidden: ++model.hidden_by_default; break;
        case Fate::Demolished:
        case Fate::NotPlaced: ++model.not_placed; break;
        case Fate::Placed:
          if (!next_placed->empty()) {
            model.instances.emplace_hint(model.instances.end(), id, std::move(*next_placed++));
            if (family_document_view) take_family_category(*this, id, model.element_categories);
            continue;
          }
          ++next_placed;
          break;
      }
      leave_out(id, reason);
    }
    model.unresolved_instances = model.unresolved_ids.size();
  };
  tbb::parallel_invoke(
      take_placed,
      [&] {
        share_alike_mesh_lists(model.meshes);
        share_alike_mesh_lists(model.demolished.meshes);
      },
      [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, builds.size(), 256),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                            // Ended and made anew in place: an empty build
                            // moved over each was one more to make and end.
                            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                              GrepBuild* build = builds[ordered.placed_at(n)];
                              std::destroy_at(build);
                              std::construct_at(build);
                            }
                          });
      });
  if (!family_document_view) take_linked();
  return model;
}

}  // namespace quelmar
