#pragma once

// Project levels and their elevations, read from the "Level" records: the
// wall-constraint edits and the native dimensions need every level's height.
// A level's elevation is the height of the origin of its datum plane, in feet.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

struct LevelElevation {
  std::int64_t id = 0;
  double elevation_ft = 0;

  friend bool operator==(const LevelElevation&, const LevelElevation&) = default;
};

struct LevelElevationContext {
  unsigned id_width;
  std::uint16_t level_tag = 0;
  const ClassTable& classes;
  std::vector<LevelElevation>& levels;  // in scan order
};

// Per record of the level class: the root (and what it owns directly) must
// decode without error and have no owner (a family's or a view's copy is
// not a project level); the single target of "m_pSurface" must hold an
// "m_origin" list of at least three items whose third is a finite number.
void visit_level_elevation_records(LevelElevationContext& ctx, std::span<const std::uint8_t> run);
// The same over records the caller has already found in `run`.
void visit_level_elevation_records(LevelElevationContext& ctx, std::span<const std::uint8_t> run,
                                   std::span<const RecordSpan> spans);

// Every project level of the file over all partition streams, in stream
// order. A file without a "Level" class has no levels; scan errors pass
// through.
RvtResult<std::vector<LevelElevation>> collect_level_datum_records(const RvtFile& file);

// The same, read once per open file and shared read-only afterwards: every
// save of a session translates its wall edits against these levels without
// walking the partitions again. A failure caches nothing.
RvtResult<std::shared_ptr<const std::vector<LevelElevation>>> shared_level_datum_records(
    const RvtFile& file);

}  // namespace quelmar
