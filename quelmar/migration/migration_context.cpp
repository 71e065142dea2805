#include "quelmar/migration/migration_context.hpp"

#include "quelmar/grep_mesh/instance_resolution.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"

namespace quelmar {

RvtResult<MigrationContext> read_migration_context(const RvtFile& file) {
  auto ids = element_id_set(file);
  if (!ids) return fail(std::move(ids.error()));
  auto geometry = extract_file_geometry(file);
  if (!geometry) return fail(std::move(geometry.error()));
  return MigrationContext{std::move(geometry->model), std::move(*ids)};
}

RvtResult<MigrationContext> read_migration_context(const RvtFile& file,
                                                   std::unordered_set<std::int64_t> elements) {
  auto ids = element_id_set(file);
  if (!ids) return fail(std::move(ids.error()));
  // An instance is placed through its type's symbol, and a symbol through
  // the symbols nested in it: each read names the symbols it lacked, and
  // they are read beside the elements until none is missing (at most as
  // deep as symbols nest, each read taking at least one more id).
  for (unsigned round = 0;; ++round) {
    auto geometry = extract_file_geometry(file, &elements);
    if (!geometry) return fail(std::move(geometry.error()));
    bool grown = false;
    if (round <= kMaxInstanceDepth)
      for (const std::int64_t id : geometry->model.unresolved_ids)
        grown = elements.insert(id).second || grown;
    if (!grown) return MigrationContext{std::move(geometry->model), std::move(*ids)};
  }
}

}  // namespace quelmar
