#include "src/model/snapshot/model_snapshot_reader.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <tbb/parallel_invoke.h>

#include "quelmar/access/alike_param_lists.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/alike_mesh_lists.hpp"
#include "quelmar/grep_mesh/alike_refs.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/document_grids.hpp"
#include "src/model/edits/material_store.hpp"
#include "src/model/project_data/editor_extras.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/sections/face_dimensions_section.hpp"
#include "src/model/sections/wall_grid_locks_section.hpp"
#include "src/model/snapshot/model_state_reader.hpp"
#include "src/model/snapshot/model_state_section.hpp"

namespace dorvek::snapshot {

namespace {

// The element facts' parameter and reference lists, shared among the
// elements alike as the build's scan leaves them: read back, each fact
// held its own, a tenth of the restored model on a project of copies.
void share_alike_fact_lists(quelmar::ModelGeometry& geometry) {
  quelmar::AlikeParamLists params;
  quelmar::AlikeRefs refs;
  for (auto& [id, info] : geometry.infos) {
    info.params = params.shared(std::move(info.params));
    info.refs = refs.shared(std::move(info.refs));
  }
}

// The extras behind the pair, when they are there whole and parse.
std::optional<ExtrasOwned> extras_trailer(std::span<const std::uint8_t> section,
                                          std::size_t after_pair) {
  const std::size_t left = section.size() - after_pair;
  if (left < kExtrasMarker.size() + 4) return std::nullopt;
  const auto marker = section.subspan(after_pair, kExtrasMarker.size());
  if (!std::equal(marker.begin(), marker.end(), kExtrasMarker.begin())) return std::nullopt;
  const std::size_t at = after_pair + kExtrasMarker.size();
  const std::uint64_t length = std::uint64_t{section[at]} | std::uint64_t{section[at + 1]} << 8 |
                               std::uint64_t{section[at + 2]} << 16 |
                               std::uint64_t{section[at + 3]} << 24;
  if (length > left - kExtrasMarker.size() - 4) return std::nullopt;
  const auto json = section.subspan(at + 4, static_cast<std::size_t>(length));
  auto parsed = parse_extras_trailer(
      std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

std::expected<RestoredModel, std::string> read_model_snapshot(
    std::span<const std::uint8_t> model_state, std::span<const std::uint8_t> rest,
    std::vector<std::uint8_t>& source, std::string_view name) {
  if (model_state.size() < kModelStateMagic.size() ||
      !std::equal(kModelStateMagic.begin(), kModelStateMagic.end(), model_state.begin()))
    return std::unexpected(std::string(tr("Неподдерживаемый формат снимка модели.")));
  // The two parts share nothing until the model takes the geometry. Each
  // large part is decoded while the others' decodes are not under way: side
  // by side, the building model's tree of nodes, the engine state's meshes
  // before their lists are shared and the element map being read set the
  // reopen's peak at twice the model's own. The building model comes first,
  // then the engine state (its meshes and element facts alike then share
  // their lists, as the build from the file leaves them), then the element
  // map, its runs on the pool.
  std::size_t offset = kModelStateMagic.size();
  std::optional<std::expected<ModelState, std::string>> state;
  std::optional<quelmar::RvtResult<quelmar::ModelGeometry>> geometry;
  const auto read_geometry = [&] {
    geometry.emplace(quelmar::read_engine_state(rest));
    if (*geometry) {
      quelmar::ModelGeometry& read = **geometry;
      tbb::parallel_invoke([&] { quelmar::share_alike_mesh_lists(read.meshes); },
                           [&] { quelmar::share_alike_mesh_lists(read.demolished.meshes); },
                           [&] { share_alike_fact_lists(read); });
    }
  };
  state.emplace(read_model_state_value(model_state, offset, read_geometry));
  // A record that failed before its building model leaves the geometry
  // unread, and so does one without the field.
  if (*state && !geometry) read_geometry();
  if (!*state) return std::unexpected(std::move(state->error()));
  if (!*geometry) return std::unexpected(geometry->error().display());
  std::optional<ExtrasOwned> extras = extras_trailer(model_state, offset);

  RestoredModel out{std::move((*state)->model), (*state)->stats};
  std::optional<std::map<ElementId, Element>> base_copy = std::move((*state)->base_copy);
  state.reset();
  Model& m = out.model;
  m.catalog.geometry = std::make_shared<quelmar::ModelGeometry>(std::move(**geometry));
  geometry.reset();
  const quelmar::SharedBytes bytes(std::move(source));
  source = {};
  m.source = bytes;
  m.document_kind = document_kind_of(name);

  // The document's own sections, as the build reads them: the project data
  // always (the baseline of a save's nothing-to-write test), the rest only
  // when the trailer does not carry them.
  if (auto file = quelmar::RvtFile::open(bytes)) {
    ProjectDataRead project_data = read_project_data(*file);
    m.project_data_source =
        std::make_shared<const ProjectDataSection>(std::move(project_data.source));
    // Only the section keeps them; the snapshot's catalogue was built with
    // the ones of its day, which a later save may have changed.
    m.material_edits = std::move(project_data.data.materials);
    apply_material_edits(m);
    if (!extras) {
      m.pro_data = std::move(project_data.data.pro_data);
      m.gost = std::move(project_data.data.gost);
      m.project_params = std::move(project_data.data.project_params);
    }
    if (!extras || !extras->face_dims) {
      FaceDimensionsRead face_dims = load_face_dimensions(*file);
      if (face_dims.dimensions) {
        m.face_dims = *face_dims.dimensions;
        m.face_dims_base = std::move(*face_dims.dimensions);
      }
    }
    if (!extras || !extras->wall_grid) {
      WallGridLocksRead locks = read_wall_grid_locks(*file);
      m.wall_grid.locks = locks.locks;
      m.wall_grid.source_locks = std::move(locks.locks);
      m.wall_grid.read_error = std::move(locks.read_error);
      DocumentGrids grids = read_document_grids(*file, nullptr);
      m.wall_grid.grids = std::move(grids.grids);
      m.wall_grid.plan_bubbles = std::move(grids.plan_bubbles);
    }
    m.source_file = std::make_shared<const quelmar::RvtFile>(std::move(*file));
  }
  if (extras) {
    m.pro_data = std::move(extras->pro_data);
    m.gost = std::move(extras->gost);
    m.project_params = std::move(extras->project_params);
    m.source_editor_levels = std::move(extras->source_editor_levels);
    if (extras->wall_grid) m.wall_grid = std::move(*extras->wall_grid);
    if (extras->face_dims) {
      m.face_dims = std::move(*extras->face_dims);
      m.face_dims_base = std::move(extras->face_dims_base);
    }
  }

  // The element types are the document's, as the build takes them before
  // any edit: from the element map as read, unless the reader made them.
  const bool types_made = base_copy.has_value();
  m.derive_restored_state(std::move(base_copy));
  if (!types_made && m.base) {
    m.catalog.element_types.reserve(m.base->size());
    for (const auto& [id, element] : *m.base)
      if (element.type_id) m.catalog.element_types.emplace(id, *element.type_id);
  }
  return out;
}

}  // namespace dorvek::snapshot
