#pragma once

// Materials and fill patterns as a sheet draws cut faces: each material's
// cut pattern with its colour, and each fill pattern's definition. Every
// project-level material and fill pattern of the file is read.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar {
class RvtFile;
}

namespace quelmar::native_sheet {

struct MaterialCutPattern {
  std::int64_t pattern_id = 0;  // positive
  std::uint32_t argb = 0;       // alpha 0xFF

  friend bool operator==(const MaterialCutPattern&, const MaterialCutPattern&) = default;
};

struct FillGrid {
  double angle_radians = 0;
  std::array<double, 2> origin{};
  std::array<double, 2> deltas{};
  std::vector<double> segments;

  friend bool operator==(const FillGrid&, const FillGrid&) = default;
};

struct FillPattern {
  std::string name;
  std::int64_t target = 0;  // "m_fpTarget": 0 drafting, 1 model
  std::int64_t orientation = 0;
  std::vector<FillGrid> grids;  // none: a solid fill

  friend bool operator==(const FillPattern&, const FillPattern&) = default;
};

struct MaterialFillPatterns {
  std::map<std::int64_t, MaterialCutPattern> materials;
  std::map<std::int64_t, FillPattern> fill_patterns;
};

// The cut pattern of a "MaterialElem" record: a positive pattern id, a 24-bit
// colour (red in the low byte) and no cut background pattern.
std::optional<MaterialCutPattern> read_material_cut_pattern(const DecodedRecord& record);
// The pattern of a "FillPatternElem" record; none without a readable target
// and orientation.
std::optional<FillPattern> read_fill_pattern(const DecodedRecord& record);

struct MaterialFillContext {
  unsigned id_width;
  std::optional<std::uint16_t> material_tag;
  std::optional<std::uint16_t> fill_pattern_tag;
  const ClassTable& classes;
  std::map<std::int64_t, MaterialCutPattern>& materials;
  std::map<std::int64_t, FillPattern>& fill_patterns;
};

void visit_material_fill_records(MaterialFillContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_material_fill_records(MaterialFillContext& context, RunBytes batch,
                                 std::span<const RecordSpan> records);

// Both maps over every partition stream; empty when the class table cannot
// be read, and a stream whose scan fails gives what was read before.
MaterialFillPatterns read_material_fill_patterns(const quelmar::RvtFile& file);

}  // namespace quelmar::native_sheet
