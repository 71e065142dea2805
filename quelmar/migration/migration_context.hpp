#pragma once

// What cross-release migration knows of one file: its whole geometry model
// and the ids its element table lists. The free-instance search compares
// elements of a target file through it.

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

struct MigrationContext {
  ModelGeometry geometry;
  std::shared_ptr<const ElementIdSet> element_ids;  // never null

  bool listed(std::int64_t id) const { return element_ids->contains(id); }
};

// Extracts the file's geometry model and reads its element table; fails when
// either cannot be read.
RvtResult<MigrationContext> read_migration_context(const RvtFile& file);
// The same with the geometry model of `elements` alone and of the symbols
// that place them (found as the reads go), each read from its own records;
// every other element is absent from the model (not from the id set).
RvtResult<MigrationContext> read_migration_context(const RvtFile& file,
                                                   std::unordered_set<std::int64_t> elements);

}  // namespace quelmar
