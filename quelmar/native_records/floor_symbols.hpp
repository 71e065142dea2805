#pragma once

// The 2D graphics that plan views placed on sheets draw for the elements
// they show: floor symbols (and, for symbol instances, which symbol they
// place and where; for circles, their radius) and the plan line graphics of
// views. The extraction from decoded graphics belongs to the geometry code;
// these readers take it as `Grep`, which provides:
//
//   const ClassTable& classes() const;
//   std::uint8_t class_kind(std::uint16_t tag) const;  // kGInstanceKind for
//       // "GInstance" and its subclasses
//   std::optional<double> circle_radius_of_record(const DecodedRecord&) const;
//   std::optional<SymbolTransform> transform_of_value(const ArchiveValue&) const;
//   std::vector<FloorSymbolItem> extract_floor_symbols(const DecodedRecord&) const;
//   std::optional<std::vector<PlanLineItem>> extract_floor_line_graphics(
//       const DecodedRecord&) const;
//
// with the member types `FloorSymbolItem` and `PlanLineItem`; and may
// provide
//
//   bool may_draw_annotation(std::uint16_t root_tag) const;
//
// false when a record of that root class can give no plan line graphics (nor
// paper symbols), which spares decoding it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_records/annotation_roots.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

// The graphics kind of "GInstance" nodes.
inline constexpr std::uint8_t kGInstanceKind = 5;

// Origin and three axis vectors, as "m_Trf" stores them.
using SymbolTransform = std::array<double, 12>;

struct SymbolInstance {
  std::int64_t symbol_id = 0;
  SymbolTransform transform{};

  friend bool operator==(const SymbolInstance&, const SymbolInstance&) = default;
};

template <class Grep>
struct FloorSymbolContext {
  unsigned id_width;
  std::set<std::int64_t>& wanted;  // removed as found
  const Grep& grep;
  const std::set<std::int64_t>& radius_ids;
  const std::map<std::int64_t, std::int64_t>& instance_ids;  // element id -> symbol id
  std::map<std::int64_t, double>& radii;
  std::map<std::int64_t, SymbolInstance>& instances;
  std::map<std::int64_t, std::vector<typename Grep::FloorSymbolItem>>& symbols;
};

template <class Grep>
struct PlanLineContext {
  unsigned id_width;
  std::set<std::int64_t>& wanted;  // removed as found
  const Grep& grep;
  std::map<std::int64_t, std::vector<typename Grep::PlanLineItem>>& lines;
};

namespace native_records {

// The symbol a symbol instance's one "GInstance" node places and that
// node's "m_Trf" value; none when the record is not such an instance.
template <class Grep>
std::optional<std::pair<std::int64_t, const ArchiveValue*>> instance_placement(
    const Grep& grep, const DecodedRecord& rec) {
  const auto node = single_target(rec, 0, "m_subNodes");
  if (!node || grep.class_kind(rec.objects[*node].object.tag) != kGInstanceKind)
    return std::nullopt;
  const auto info = single_target(rec, *node, "m_instanceInfo");
  if (!info) return std::nullopt;
  const Object& instance = rec.objects[*info].object;
  const auto symbol = field_element_id(instance, "m_symbolId");
  const ArchiveValue* trf = instance.field("m_Trf");
  if (!symbol || !trf) return std::nullopt;
  return std::pair{*symbol, trf};
}

// The "m_Trf" value of a symbol instance's one "GInstance" node, when that
// node places `symbol_id`; none when the record is not such an instance.
template <class Grep>
const ArchiveValue* instance_transform_value(const Grep& grep, const DecodedRecord& rec,
                                             std::int64_t symbol_id) {
  const auto placed = instance_placement(grep, rec);
  return placed && placed->first == symbol_id ? placed->second : nullptr;
}

}  // namespace native_records

// Returns true (done) once the wanted set is empty. A record that does not
// decode keeps its id wanted: another copy may. The first form reads every
// record of the run, the second only `spans` (the records a caller chose,
// such as the current copies).
template <class Grep>
bool visit_floor_symbol_records(FloorSymbolContext<Grep>& ctx, std::span<const std::uint8_t> run,
                                std::span<const RecordSpan> spans) {
  for (const RecordSpan& span : spans) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (!ctx.wanted.contains(id)) continue;
    const DecodedRecord rec = decode_span(ctx.grep.classes(), run, span);
    if (rec.error || !rec.root()) continue;
    ctx.wanted.erase(id);
    if (ctx.radius_ids.contains(id)) {
      if (const auto radius = ctx.grep.circle_radius_of_record(rec)) ctx.radii[id] = *radius;
      continue;
    }
    if (const auto it = ctx.instance_ids.find(id); it != ctx.instance_ids.end()) {
      const ArchiveValue* trf = native_records::instance_transform_value(ctx.grep, rec, it->second);
      if (!trf) continue;
      if (const auto transform = ctx.grep.transform_of_value(*trf))
        ctx.instances[id] = {it->second, *transform};
      continue;
    }
    auto items = ctx.grep.extract_floor_symbols(rec);
    if (!items.empty()) ctx.symbols[id] = std::move(items);
  }
  return ctx.wanted.empty();
}

template <class Grep>
bool visit_floor_symbol_records(FloorSymbolContext<Grep>& ctx, std::span<const std::uint8_t> run) {
  return visit_floor_symbol_records(ctx, run, scan_tagged_records(run, ctx.id_width));
}

template <class Grep>
bool visit_plan_line_records(PlanLineContext<Grep>& ctx, std::span<const std::uint8_t> run,
                             std::span<const RecordSpan> spans) {
  for (const RecordSpan& span : spans) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (ctx.wanted.erase(id) == 0 || !native_records::may_draw_annotation(ctx.grep, run, span))
      continue;
    const DecodedRecord rec = decode_span(ctx.grep.classes(), run, span);
    if (auto lines = ctx.grep.extract_floor_line_graphics(rec)) ctx.lines[id] = std::move(*lines);
  }
  return ctx.wanted.empty();
}

template <class Grep>
bool visit_plan_line_records(PlanLineContext<Grep>& ctx, std::span<const std::uint8_t> run) {
  return visit_plan_line_records(ctx, run, scan_tagged_records(run, ctx.id_width));
}

}  // namespace quelmar
