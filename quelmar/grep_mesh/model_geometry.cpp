#include "quelmar/grep_mesh/model_geometry.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/pool_threads.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"

namespace quelmar {

StoredGeometryFacts::StoredGeometryFacts(const StoredGeometryFacts& other) = default;
StoredGeometryFacts::StoredGeometryFacts(StoredGeometryFacts&& other) noexcept = default;
StoredGeometryFacts& StoredGeometryFacts::operator=(const StoredGeometryFacts& other) = default;
StoredGeometryFacts& StoredGeometryFacts::operator=(StoredGeometryFacts&& other) noexcept = default;
StoredGeometryFacts::~StoredGeometryFacts() = default;

DrawnGeometry::DrawnGeometry(const DrawnGeometry& other) = default;
DrawnGeometry::DrawnGeometry(DrawnGeometry&& other) noexcept = default;
DrawnGeometry& DrawnGeometry::operator=(const DrawnGeometry& other) = default;
DrawnGeometry& DrawnGeometry::operator=(DrawnGeometry&& other) noexcept = default;
DrawnGeometry::~DrawnGeometry() = default;

namespace {

const StoredGeometryFacts& every_stored_fact(const ModelGeometry& model) {
  return all_facts(model);
}

}  // namespace

ModelGeometry::ModelGeometry(const ModelGeometry& other)
    : StoredGeometryFacts(every_stored_fact(other)), DrawnGeometry(other) {}
ModelGeometry::ModelGeometry(ModelGeometry&& other) noexcept = default;
ModelGeometry& ModelGeometry::operator=(const ModelGeometry& other) {
  if (this == &other) return *this;
  StoredGeometryFacts::operator=(every_stored_fact(other));
  DrawnGeometry::operator=(other);
  held_types.reset();
  return *this;
}
ModelGeometry& ModelGeometry::operator=(ModelGeometry&& other) noexcept = default;

namespace {

// Below this many elements' facts and meshes a model is freed where it
// ends: starting the pool would cost more than the frees.
constexpr std::size_t kFreedOnPool = std::size_t{1} << 12;

template <class... Tables>
void free_tables(Tables&... tables) {
  (Tables().swap(tables), ...);
}

// The meshes' own lists, slice by slice, then the emptied list.
void free_meshes(std::vector<GeometryMesh>& meshes) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, meshes.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t m = range.begin(); m != range.end(); ++m)
                        GeometryMesh gone = std::move(meshes[m]);
                    });
  free_tables(meshes);
}

}  // namespace

ModelGeometry::~ModelGeometry() {
  // A large model's tables are freed side by side on the pool: one node
  // after another, the facts and meshes of a project of 330,000 elements
  // took half a second on one thread whenever its document was closed or
  // replaced, while the other threads waited. What is left (emptied
  // tables, small ones) goes as the members end.
  if (pool_threads() <= 1 || infos.size() + meshes.size() < kFreedOnPool) return;
  // Isolated: a model may end where its owner holds a lock (a held-type
  // copy replaced under its mutex), and a thread waiting here must not take
  // up another task that asks for the same lock.
  tbb::this_task_arena::isolate([this] {
    tbb::parallel_invoke(
        [this] { free_tables(infos); },
        [this] { free_tables(names, classes, type_params, param_spec, param_defs); },
        [this] { free_tables(element_categories, class_tags, movable, types); },
        [this] { free_tables(instances, left_out, unresolved_ids); },
        [this] { free_meshes(meshes); },
        [this] {
          free_meshes(demolished.meshes);
          free_tables(demolished.instances, demolished.categories, type_family, compound_types,
                      types_with_graphics);
        });
  });
}

bool operator==(const ModelGeometry& a, const ModelGeometry& b) {
  return every_stored_fact(a) == every_stored_fact(b) &&
         static_cast<const DrawnGeometry&>(a) == static_cast<const DrawnGeometry&>(b);
}

bool ModelGeometry::is_named_type(std::int64_t id) const {
  return types.contains(id) && find_name(*this, id) != nullptr;
}

std::string_view left_out_reason_label(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::FamilyEditorClass: return "family-editor class";
    case LeftOutReason::HiddenByDefault: return "hidden by default";
    case LeftOutReason::Family: return "family";
    case LeftOutReason::UnplacedOwner: return "unplaced owner";
    case LeftOutReason::OwnerElement: return "owner element";
    case LeftOutReason::OwnerView: return "view";
    case LeftOutReason::Demolished: return "demolished";
    case LeftOutReason::SecondaryOption: return "secondary option";
    case LeftOutReason::DrawnByAnother: return "drawn by another element";
    case LeftOutReason::NothingPlaced: return "nothing placed";
    case LeftOutReason::NotInElementTable: return "not in the element table";
  }
  return "unknown";
}

std::optional<std::int64_t> ModelGeometry::type_id_of(std::int64_t id) const {
  const ElementInfo* info = find_info(*this, id);
  if (info == nullptr) return std::nullopt;
  return type_id_of(*info);
}

std::optional<std::int64_t> ModelGeometry::type_id_of(const ElementInfo& info) const {
  // Whichever reference names a type first wins: no record field is known
  // to hold the type in every class.
  for (const auto& [field, target] : info.refs)
    if (is_named_type(target)) return target;
  return std::nullopt;
}

std::optional<std::int64_t> ModelGeometry::family_id_of(std::int64_t id) const {
  const ElementInfo* info = find_info(*this, id);
  if (info == nullptr) return std::nullopt;
  return family_id_of(*info, type_id_of(*info));
}

std::optional<std::int64_t> ModelGeometry::family_id_of(const ElementInfo& info,
                                                        std::optional<std::int64_t> type) const {
  if (type)
    if (const auto family = find_type_family(*this, *type)) return family;
  for (const auto& [field, target] : info.refs)
    if (const auto family = find_type_family(*this, target)) return family;
  return std::nullopt;
}

}  // namespace quelmar
