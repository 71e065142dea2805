// Writer of the engine-state snapshot's CBOR body (format in geometry_body.hpp).

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/cbor/writer.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"

namespace quelmar {

namespace {

using cbor::Writer;

// An absent value still writes one item, a null. The records below announce a fixed item count in
// their array header, so skipping the item would shift every later field by one place.
void optional_integer(Writer& w, const std::optional<std::int64_t>& value) {
  if (value) {
    w.integer(*value);
  } else {
    w.null();
  }
}

void optional_boolean(Writer& w, const std::optional<bool>& value) {
  if (value) {
    w.boolean(*value);
  } else {
    w.null();
  }
}

// The length comes from the array's type, so header and loop cannot disagree: an
// `std::array<double, 3>` gives a header of 3 followed by three floats.
template <std::size_t N>
void float_array(Writer& w, const std::array<double, N>& values) {
  w.array_header(N);
  for (const double v : values) w.float64(v);
}

// Keeps the vector's own order and any duplicates, unlike `id_set`, whose ids come sorted and
// unique from the set. An empty vector gives an array header of 0, not a null.
void id_array(Writer& w, const std::vector<std::int64_t>& ids) {
  w.array_header(ids.size());
  for (const auto id : ids) w.integer(id);
}

// Writes a key of the body's top map and its value together, so one call accounts for exactly one
// of the entries that the `kHead` header announces.
void texts_by_id(Writer& w, std::string_view key, const std::map<std::int64_t, std::string>& map) {
  w.text(key);
  w.map_header(map.size());
  for (const auto& [id, text] : map) {
    w.integer(id);
    w.text(text);
  }
}

// Either table of ids by id: both iterate in id order.
template <class Map>
void ids_by_id(Writer& w, std::string_view key, const Map& map) {
  w.text(key);
  w.map_header(map.size());
  for (const auto& [id, value] : map) {
    w.integer(id);
    w.integer(value);
  }
}

void id_set(Writer& w, std::string_view key, const std::set<std::int64_t>& ids) {
  w.text(key);
  w.array_header(ids.size());
  for (const auto id : ids) w.integer(id);
}

// Wraps the value in a one-entry map whose key names the held alternative: an Int of 5 becomes
// {"Int": 5}. The key is what keeps Int and Id apart, since both are written as plain integers.
void param_value(Writer& w, const ParamValue& value) {
  w.map_header(1);
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ParamValue::Double>) {
          w.text("Double");
          w.float64(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Int>) {
          w.text("Int");
          w.integer(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Text>) {
          w.text("Text");
          w.text(v.value);
        } else {
          // This branch takes whatever alternative the tests above did not name. A new alternative
          // of `ParamValue` needs its own test, or it is written under "Id" if its value fits
          // `integer`, and otherwise does not compile.
          w.text("Id");
          w.integer(v.value);
        }
      },
      value.value);
}

// Positions of the texts that repeat per element, in first-use order. Most
// elements repeat the last few texts seen, so a small table by length and
// end characters answers before the hash of the whole text is taken.
class TextPositions {
 public:
  // Gives the text's position, adding it at the end if it is new. Only addresses and views of the
  // text are kept, so the strings passed in must stay alive and unmoved for as long as the table
  // is used.
  std::uint32_t of(const std::string& text) {
    Recent& recent = recent_[slot(text)];
    // The slot only picks a candidate; the full comparison decides. Two texts that share a slot
    // therefore just replace each other there and still get their right positions through the map.
    if (recent.text != nullptr && *recent.text == text) return recent.position;
    // The position offered is the current size of `texts_`, which is the index the push below
    // gives the text. If the text is already present, `try_emplace` leaves the old position and
    // nothing is pushed. Taking A, B, A gives 0, 1, 0.
    const auto [it, added] =
        positions_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (added) texts_.push_back(&text);
    recent = {&text, it->second};
    return it->second;
  }
  const std::vector<const std::string*>& texts() const { return texts_; }

  // Leaves `recent_` alone, unlike `of`, so that several threads can search one finished table at
  // once. Nothing may call `of` on that table meanwhile.
  std::optional<std::uint32_t> find(std::string_view text) const {
    const auto at = positions_.find(text);
    if (at == positions_.end()) return std::nullopt;
    return at->second;
  }

 private:
  // `TextLookup` keeps a recent table of its own built from `Recent`, `kRecent` and `slot`, which
  // are private here.
  friend class TextLookup;
  struct Recent {
    const std::string* text = nullptr;
    std::uint32_t position = 0;
  };
  static constexpr std::size_t kRecent = 64;
  // For "Wall" this is (4 * 31 + 87 * 7 + 108) % 64 = 841 % 64 = 9. The empty text is answered
  // first because `front` and `back` are undefined on it. The casts keep bytes above 127 from
  // turning negative where `char` is signed.
  static std::size_t slot(const std::string& text) {
    if (text.empty()) return 0;
    const auto front = static_cast<unsigned char>(text.front());
    const auto back = static_cast<unsigned char>(text.back());
    return (text.size() * 31 + front * 7 + back) % kRecent;
  }

  std::array<Recent, kRecent> recent_{};
  // The keys are views into the callers' strings, not copies. Each value is the index of the same
  // text in `texts_`, so the two members must grow together.
  std::unordered_map<std::string_view, std::uint32_t> positions_;
  std::vector<const std::string*> texts_;
};

// Where one writer of the body takes the positions of its texts from. On
// the pool: looked up in the whole table, every writer keeping its own few
// recent texts, the table only read, so writers share it. In one pass: the
// positions the first pass gave, in the order the body asks for them.
class TextLookup {
 public:
  explicit TextLookup(const TextPositions& whole) : whole_(&whole) {}
  explicit TextLookup(std::vector<std::uint32_t> in_order) : in_order_(std::move(in_order)) {}

  // With a whole table the text is searched for; without one the argument is ignored and the next
  // recorded position is handed out. In that second mode the calls must come in exactly the
  // recorded order, one per recorded text, because a skipped or extra call shifts all the later
  // answers.
  std::uint32_t of(const std::string& text) {
    if (!whole_) return next_ < in_order_.size() ? in_order_[next_++] : 0;
    TextPositions::Recent& recent = recent_[TextPositions::slot(text)];
    if (recent.text != nullptr && *recent.text == text) return recent.position;
    const auto position = whole_->find(text);
    if (!position) {
      // The 0 returned is only a placeholder that lets the writer carry on. The flag stays set for
      // the life of this object, and `geometry_body_pieces` reads it to throw the pieces away.
      missed_ = true;
      return 0;
    }
    recent = {&text, *position};
    return *position;
  }

  // A text the table lacks was met: the bytes written are wrong.
  bool missed() const { return missed_; }

 private:
  // Null selects the recorded-order mode. When set, it points at a table this object does not own
  // and which must outlive it.
  const TextPositions* whole_ = nullptr;
  std::array<TextPositions::Recent, TextPositions::kRecent> recent_{};
  bool missed_ = false;
  std::vector<std::uint32_t> in_order_;
  // Index of the next entry of `in_order_` to hand out; it only moves forward, so one object
  // serves a single pass over the body.
  std::size_t next_ = 0;
};

// Every repeated text the body gives, in the order it gives them: the class
// names, then each element's reference field names.
template <class Take>
void for_each_class_text(const SortedIdMap<std::string>::const_iterator first,
                         const SortedIdMap<std::string>::const_iterator last, Take&& take) {
  for (auto it = first; it != last; ++it) take(it->second);
}
// Must visit elements and their `refs` in the same order as `write_infos` and `element_info` do,
// since the one-pass writer replays the positions recorded here without comparing texts.
template <class Take>
void for_each_ref_text(const std::map<std::int64_t, ElementInfo>::const_iterator first,
                       const std::map<std::int64_t, ElementInfo>::const_iterator last,
                       Take&& take) {
  for (auto it = first; it != last; ++it)
    for (const auto& [field, target] : it->second.refs) take(field);
}

// Records are written by position, in the order of the reader's field
// names: most repeat once per element, where names would outweigh values.
void element_info(Writer& w, const ElementInfo& info, TextLookup& texts) {
  // The count covers the items written below, where a nested array or a null counts as one. Adding
  // or dropping a field means changing this number and the reader's field order with it.
  w.array_header(16);
  optional_integer(w, info.level);
  optional_boolean(w, info.pinned);
  optional_integer(w, info.direct_shape_category());
  if (info.direct_shape_anchor()) {
    float_array(w, *info.direct_shape_anchor());
  } else {
    w.null();
  }
  if (info.direct_shape_app_data()) {
    w.text(*info.direct_shape_app_data());
  } else {
    w.null();
  }
  if (info.wall_axis) {
    // The header promises two points, so `wall_axis` has to hold exactly two; each is written as
    // its own nested array of floats.
    w.array_header(2);
    for (const auto& point : *info.wall_axis) float_array(w, point);
  } else {
    w.null();
  }
  w.boolean(info.native_wall_has_cutout);
  optional_boolean(w, info.native_wall_isolated);
  w.array_header(info.refs.size());
  for (const auto& [field, target] : info.refs) {
    w.array_header(2);
    // The field's name is replaced by its index in the body's "texts" array. A reference whose
    // field stands at position 3 and whose target is 812 becomes [3, 812].
    w.unsigned_integer(texts.of(field));
    w.integer(target);
  }
  w.array_header(info.params.size());
  for (const auto& [param, value] : info.params) {
    w.array_header(2);
    w.integer(param);
    param_value(w, value);
  }
  optional_integer(w, info.created_phase);
  optional_integer(w, info.demolished_phase());
  optional_integer(w, info.design_option());
  optional_boolean(w, info.wall_flipped);
  // Both neighbour lists together form one item of the record. A wall end without neighbours is an
  // empty array, so the pair always has two entries.
  w.array_header(2);
  id_array(w, info.wall_end_neighbors().first);
  id_array(w, info.wall_end_neighbors().second);
  w.boolean(info.native_wall_tied);
}

void param_def(Writer& w, const ParamDefMeta& def) {
  w.array_header(7);
  w.text(def.caption);
  w.integer(def.group_id);
  w.text(def.spec_type_id);
  w.text(def.type_id);
  w.text(def.description);
  w.boolean(def.read_only);
  w.boolean(def.user_visible);
}

void param_binding(Writer& w, const ParamBindingMeta& binding) {
  w.array_header(3);
  w.integer(binding.param_id);
  w.integer(binding.category_id);
  w.boolean(binding.is_instance);
}

void compound_layer(Writer& w, const CompoundLayerInfo& layer) {
  w.array_header(4);
  w.float64(layer.width_ft);
  w.integer(layer.function);
  w.integer(layer.material_id);
  w.boolean(layer.wraps);
}

// The layers sit in a nested array with its own count, so the record stays at six items however
// many layers the type has.
void compound_type(Writer& w, const CompoundTypeInfo& type) {
  w.array_header(6);
  optional_integer(w, type.wall_function);
  w.integer(type.end_cap);
  w.integer(type.opening_wrapping);
  w.array_header(type.layers.size());
  for (const auto& layer : type.layers) compound_layer(w, layer);
  if (type.core_layer_range) {
    w.array_header(2);
    w.unsigned_integer(type.core_layer_range->first);
    w.unsigned_integer(type.core_layer_range->second);
  } else {
    w.null();
  }
  w.boolean(type.simple_layer_stack);
}

// All the value slots are written whichever of them is meaningful: the optional text and element
// as null when absent, the real and integer numbers as they stand.
void type_param(Writer& w, const TypeParamRaw& raw) {
  w.array_header(5);
  w.boolean(raw.formula);
  if (raw.text) {
    w.text(*raw.text);
  } else {
    w.null();
  }
  optional_integer(w, raw.elem);
  w.float64(raw.real);
  w.integer(raw.int_value);
}

// The body's fields, in written order, as stretches that can be written
// apart: the element infos' entries stand between `kInfosHeader` and the
// stretch after it.
enum Stretch : std::size_t {
  kHead,  // the map's header, the texts and the first small fields
  kClasses,
  kInfosHeader,
  kNames,
  kTypeFamily,
  kParamSpec,
  kParamDefs,
  kParamBindings,
  kPhases,
  kCompoundTypes,
  kElementCategories,
  kTypeParams,
  kLevelElevation,
  kHostLevelIds,
  kClassTags,
  kTypes,
  kTypesWithGraphics,
  kCounts,
  kMovable,
  // Not a stretch but their number, used as the loop limit and to size the pieces. Enumerator
  // values serve as indexes and their order is the byte order of the body, so a new stretch goes
  // before this one, at its place in the body.
  kStretches
};

// Writes one stretch without depending on any other having been written by this writer, which is
// what lets the pool give each its own buffer. `table` must already be complete, as `kHead` writes
// it out in full; `texts` is consulted only by `kClasses`.
void write_stretch(Writer& w, const ModelGeometry& m, const TextPositions& table, TextLookup& texts,
                   std::size_t stretch) {
  switch (stretch) {
    case kHead:
      // Counts the keys of the whole body across all stretches, not just those written here:
      // `kHead` alone gives five and `kCounts` three. A key added to or removed from any stretch
      // must change this number, or the map's length is wrong.
      w.map_header(25);
      w.text("texts");
      w.array_header(table.texts().size());
      // Written in position order, so a text's index in this array is the number that the classes
      // and references carry in its place.
      for (const std::string* text : table.texts()) w.text(*text);
      w.text("unresolved_instances");
      w.unsigned_integer(m.unresolved_instances);
      w.text("unresolved_ids");
      id_array(w, m.unresolved_ids);
      w.text("decode_errors");
      w.unsigned_integer(m.decode_errors);
      w.text("materials");
      w.map_header(m.materials.size());
      for (const auto& [id, colour] : m.materials) {
        w.integer(id);
        // The fixed header relies on each colour having exactly four channels.
        w.array_header(4);
        for (const auto channel : colour) w.unsigned_integer(channel);
      }
      return;
    case kClasses:
      w.text("classes");
      w.map_header(m.classes.size());
      for (const auto& [id, name] : m.classes) {
        w.integer(id);
        w.unsigned_integer(texts.of(name));
      }
      return;
    case kInfosHeader:
      w.text("infos");
      // Only the header is written here. Exactly this many id and record pairs must follow
      // directly, from one call of `write_infos` or from several covering consecutive runs.
      w.map_header(m.infos.size());
      return;
    case kNames: return texts_by_id(w, "names", m.names);
    case kTypeFamily: return ids_by_id(w, "type_family", m.type_family);
    case kParamSpec: return texts_by_id(w, "param_spec", m.param_spec);
    case kParamDefs:
      w.text("param_defs");
      w.map_header(m.param_defs.size());
      for (const auto& [id, def] : m.param_defs) {
        w.integer(id);
        param_def(w, def);
      }
      return;
    case kParamBindings:
      w.text("param_bindings");
      w.array_header(m.param_bindings.size());
      for (const auto& binding : m.param_bindings) param_binding(w, binding);
      return;
    case kPhases:
      w.text("phases");
      w.array_header(m.phases.size());
      for (const auto& [id, name] : m.phases) {
        w.array_header(2);
        w.integer(id);
        w.text(name);
      }
      return;
    case kCompoundTypes:
      w.text("compound_types");
      w.map_header(m.compound_types.size());
      for (const auto& [id, type] : m.compound_types) {
        w.integer(id);
        compound_type(w, type);
      }
      return;
    case kElementCategories: return ids_by_id(w, "element_categories", m.element_categories);
    case kTypeParams:
      w.text("type_params");
      w.map_header(m.type_params.size());
      for (const auto& [id, params] : m.type_params) {
        w.integer(id);
        w.array_header(params.size());
        for (const auto& [param, raw] : params) {
          w.array_header(2);
          w.integer(param);
          type_param(w, raw);
        }
      }
      return;
    case kLevelElevation:
      w.text("level_elevation");
      w.map_header(m.level_elevation.size());
      for (const auto& [id, elevation] : m.level_elevation) {
        w.integer(id);
        w.float64(elevation);
      }
      return;
    case kHostLevelIds: return id_set(w, "host_level_ids", m.host_level_ids);
    case kClassTags:
      w.text("class_tags");
      w.map_header(m.class_tags.size());
      for (const auto& [id, tag] : m.class_tags) {
        w.integer(id);
        w.unsigned_integer(tag);
      }
      return;
    case kTypes: return id_set(w, "types", m.types);
    case kTypesWithGraphics: return id_set(w, "types_with_graphics", m.types_with_graphics);
    case kCounts:
      w.text("family_editor_elements");
      w.unsigned_integer(m.family_editor_elements);
      w.text("hidden_by_default");
      w.unsigned_integer(m.hidden_by_default);
      w.text("not_placed");
      w.unsigned_integer(m.not_placed);
      return;
    case kMovable:
      w.text("movable");
      w.map_header(m.movable.size());
      for (const auto& [id, placement] : m.movable) {
        w.integer(id);
        float_array(w, placement);
      }
      return;
    // Reached only by a number outside the stretches, such as `kStretches`; nothing is written.
    default: return;
  }
}

using InfoEntry = std::map<std::int64_t, ElementInfo>::const_iterator;

// Writes the entries of a half-open range with no header of its own, so the bytes of adjacent runs
// can be joined into one map.
void write_infos(Writer& w, InfoEntry first, InfoEntry last, TextLookup& texts) {
  for (auto it = first; it != last; ++it) {
    w.integer(it->first);
    element_info(w, it->second, texts);
  }
}

// The whole body on this thread.
void write_in_one_pass(const ModelGeometry& m, std::vector<std::uint8_t>& out) {
  // The texts stand at the front of the body, before anything that refers to them, so a first walk
  // has to fill the table before writing starts. The same walk records each position, which saves
  // the second walk from looking the texts up again.
  TextPositions table;
  std::vector<std::uint32_t> in_order;
  in_order.reserve(m.classes.size() + m.infos.size());
  const auto take = [&](const std::string& text) { in_order.push_back(table.of(text)); };
  // Class names go before reference fields because the `kClasses` stretch is written before the
  // infos. Swapping these two lines would hand the classes the positions of field names.
  for_each_class_text(m.classes.begin(), m.classes.end(), take);
  for_each_ref_text(m.infos.begin(), m.infos.end(), take);
  Writer w(out);
  TextLookup texts(std::move(in_order));
  for (std::size_t stretch = kHead; stretch < kStretches; ++stretch) {
    write_stretch(w, m, table, texts, stretch);
    // The entries must come right after their header and before `kNames`.
    if (stretch == kInfosHeader) write_infos(w, m.infos.begin(), m.infos.end(), texts);
  }
}

}  // namespace

// Returns buffers that give the body when joined in order; a single piece holds all of it. The
// split depends on `infos_per_run` and the number of infos, but the joined bytes are meant to
// equal those of `write_in_one_pass`.
std::vector<std::vector<std::uint8_t>> geometry_body_pieces(const ModelGeometry& model,
                                                            std::size_t infos_per_run) {
  // The body holds every fact of the catalogue, gathered for this pass.
  const FactsForOnePass facts(model);
  const ModelGeometry& m = facts.get();
  std::vector<std::vector<std::uint8_t>> pieces(1);
  // A run size of 0 is raised to 1, so the runs are never asked to be empty.
  const std::size_t per_run = std::max<std::size_t>(infos_per_run, 1);
  if (m.infos.size() <= per_run || quelmar::pool_threads() < 2) {
    write_in_one_pass(m, pieces.front());
    return pieces;
  }
  const auto class_runs = map_run_bounds(m.classes, per_run);
  const auto info_runs = map_run_bounds(m.infos, per_run);
  // The bounds include the end of the last run, so there is one more bound than there are runs:
  // four bounds delimit three runs.
  const std::size_t classes = class_runs.size() - 1;
  const std::size_t infos = info_runs.size() - 1;

  // A text is first used in the first run that uses it, at that run's own
  // first use of it: each run's texts in their order, taken run by run (the
  // class names' runs first), are the table one pass builds.
  std::vector<TextPositions> seen(classes + infos);
  // Each task fills only its own entry of `seen`, so no lock is needed. Entries below `classes`
  // belong to class runs and the rest to info runs, hence the subtraction when indexing
  // `info_runs`.
  tbb::parallel_for(std::size_t{0}, seen.size(), [&](std::size_t r) {
    const auto take = [&](const std::string& text) { (void)seen[r].of(text); };
    if (r < classes) {
      for_each_class_text(class_runs[r], class_runs[r + 1], take);
    } else {
      for_each_ref_text(info_runs[r - classes], info_runs[r - classes + 1], take);
    }
  });
  // Merged on one thread and in run order, since positions depend on who comes first. If run 0 saw
  // A, B and run 1 saw B, C, the table becomes A, B, C with positions 0, 1, 2.
  TextPositions table;
  for (const TextPositions& run : seen)
    for (const std::string* text : run.texts()) (void)table.of(*text);

  // Pieces: the stretches up to the infos' header, the runs of infos, the
  // stretches after them.
  const std::size_t after_infos = kInfosHeader + 1 + infos;
  // With three runs of infos, `after_infos` is 2 + 1 + 3 = 6 and the 16 later stretches bring the
  // total to 22 pieces. The vector gets its full size here because the tasks below write into its
  // elements and it must not grow under them.
  pieces.assign(after_infos + (kStretches - kInfosHeader - 1), {});
  std::atomic<bool> missed = false;
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t p) {
    Writer w(pieces[p]);
    // One lookup per piece: its recent texts and its missed flag change as it works, while the
    // table behind it is shared and only read.
    TextLookup texts(table);
    if (p <= kInfosHeader) {
      write_stretch(w, m, table, texts, p);
    } else if (p < after_infos) {
      // Turns the piece number into a run number. With three runs, pieces 3, 4 and 5 write runs 0,
      // 1 and 2.
      const std::size_t r = p - kInfosHeader - 1;
      write_infos(w, info_runs[r], info_runs[r + 1], texts);
    } else {
      // Turns the piece number back into a stretch. With three runs, piece 6 gives 6 - 6 + 2 + 1 =
      // 3, which is `kNames`, and piece 21 gives 18, `kMovable`.
      write_stretch(w, m, table, texts, p - after_infos + kInfosHeader + 1);
    }
    // Several tasks may set this at once, so it is atomic. It is read only after `parallel_for`
    // has returned, when all pieces are finished.
    if (texts.missed()) missed = true;
  });
  // A text the first pass did not see would stand at a wrong position: the
  // one pass writes what it always wrote.
  if (missed) {
    // Drops every piece, not just the one that missed, because the table written in the first
    // piece lacks the text as well.
    pieces.assign(1, {});
    write_in_one_pass(m, pieces.front());
  }
  return pieces;
}

void write_geometry_body(const ModelGeometry& model, std::vector<std::uint8_t>& out) {
  // Without a second thread the body goes straight into `out`, saving the copy from a separate
  // piece. The temporary `FactsForOnePass` lives until the end of the full expression, so it
  // covers the whole write.
  if (quelmar::pool_threads() < 2) return write_in_one_pass(FactsForOnePass(model).get(), out);
  const auto pieces = geometry_body_pieces(model);
  // Starts from what `out` already holds, because the pieces are appended after it; the reserve
  // then lets the copies run without further reallocation.
  std::size_t total = out.size();
  for (const auto& piece : pieces) total += piece.size();
  out.reserve(total);
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
}

}  // namespace quelmar
