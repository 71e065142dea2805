#pragma once

// The 2D symbols of a file's elements, found by the record visitors of the
// native readers (native_records/floor_symbols.hpp, paper_symbols.hpp,
// wall_joins.hpp). Those visitors take the geometry code as a `Grep` and
// call its readers by the names they were written against; `SymbolGrep`
// is the one place where those names meet the extraction's own:
//
//   circle_radius_of_record      circle_symbol_radius       (floor_symbols.hpp)
//   extract_floor_symbols        extract_floor_symbols      (floor_symbols.hpp)
//   extract_floor_line_graphics  extract_plan_tag_outline   (plan_tag_outlines.hpp)
//   transform_of_value           read_transform             (geometry_fields.hpp)
//   extract_paper_symbols        extract_paper_symbols      (paper_symbols.hpp)
//   wall_join_data_of_record     wall_join_partners         (wall_join_partners.hpp)
//
// The scans read the graphics records (frame kind 103), partition by
// partition in listing order, and stop once every wanted id was read; of an
// element a later save stored again they read the current copy only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/floor_symbols.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/paper_symbols.hpp"
#include "quelmar/grep_mesh/plan_segment.hpp"
#include "quelmar/grep_mesh/symbol_walk_guard.hpp"
#include "quelmar/native_records/floor_symbols.hpp"

namespace quelmar {

struct SymbolGrep {
  using FloorSymbolItem = FloorSymbolSegment;
  using PlanLineItem = PlanSegment;
  using SymbolOptions = StyleTable;
  using PaperSymbol = PaperSymbols;

  const GrepClasses& grep;
  // What the walks cut; the visitors run on one thread.
  SymbolWalkCounts* counts = nullptr;

  const ClassTable& classes() const { return *grep.table; }
  std::uint8_t class_kind(std::uint16_t tag) const {
    return static_cast<std::uint8_t>(grep.kind_of(tag));
  }
  std::optional<double> circle_radius_of_record(const DecodedRecord& record) const;
  // Origin first, then the three axis vectors, as `SymbolTransform` holds them.
  std::optional<SymbolTransform> transform_of_value(const ArchiveValue& value) const;
  std::vector<FloorSymbolSegment> extract_floor_symbols(const DecodedRecord& record) const;
  std::optional<std::vector<PlanSegment>> extract_floor_line_graphics(
      const DecodedRecord& record) const;
  // Tag outlines and paper symbols are drawn by "GElement" roots only.
  bool may_draw_annotation(std::uint16_t root_tag) const;
  // `grep` must look along (0, 0, 1), as `collect_paper_symbols` sets it.
  std::optional<PaperSymbols> extract_paper_symbols(const DecodedRecord& record,
                                                    const StyleTable& styles) const;
};

static_assert(static_cast<std::uint8_t>(NodeKind::Instance) == kGInstanceKind);

// Which records a plan wants and how: circle radii, the placement of symbol
// instances (element id → the symbol it must place), and the plan lines of
// every other wanted record.
struct FloorSymbolRequest {
  std::set<std::int64_t> ids;
  std::set<std::int64_t> radius_ids;
  std::map<std::int64_t, std::int64_t> instance_ids;
};

struct FloorSymbolScan {
  std::map<std::int64_t, double> radii;
  std::map<std::int64_t, SymbolInstance> instances;
  std::map<std::int64_t, std::vector<FloorSymbolSegment>> symbols;
  SymbolWalkCounts counts;
};

RvtResult<FloorSymbolScan> collect_floor_symbols(const RvtFile& file,
                                                 const FloorSymbolRequest& request);

// What the plan of each wanted symbol instance (a door, a window) draws:
// the symbol its one instance node places and where, and the plan lines of
// each such symbol. An element that is no plain symbol instance, or whose
// symbol has no plan lines, is left out.
struct InstanceFloorSymbolScan {
  std::map<std::int64_t, SymbolInstance> instances;                 // element id → placement
  std::map<std::int64_t, std::vector<FloorSymbolSegment>> symbols;  // symbol id → lines
  SymbolWalkCounts counts;
};

RvtResult<InstanceFloorSymbolScan> collect_instance_floor_symbols(
    const RvtFile& file, const std::set<std::int64_t>& element_ids);

struct TagOutlineScan {
  std::map<std::int64_t, std::vector<PlanSegment>> outlines;
  SymbolWalkCounts counts;
};

RvtResult<TagOutlineScan> collect_plan_tag_outlines(const RvtFile& file,
                                                    const std::set<std::int64_t>& ids);

struct PaperSymbolScan {
  StyleTable styles;
  std::map<std::int64_t, PaperSymbols> symbols;  // the ids found that gave primitives
  SymbolWalkCounts counts;
};

// The styles of the whole file first, then the symbols of the wanted
// elements, each decoded once (its first current graphics record in stream
// order).
RvtResult<PaperSymbolScan> collect_paper_symbols(const RvtFile& file,
                                                 const std::set<std::int64_t>& ids);

}  // namespace quelmar
