#include "quelmar/migration/migration_context.hpp"

#include "quelmar/grep_mesh/partition_feed.hpp"

namespace quelmar {

RvtResult<MigrationContext> read_migration_context(const RvtFile& file) {
  auto ids = element_id_set(file);
  if (!ids) return fail(std::move(ids.error()));
  auto geometry = extract_file_geometry(file);
  if (!geometry) return fail(std::move(geometry.error()));
  return MigrationContext{std::move(geometry->model), std::move(*ids)};
}

}  // namespace quelmar
