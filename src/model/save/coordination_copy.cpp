#include "src/model/save/coordination_copy.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "quelmar/direct_shape/create.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/builtin_templates/builtin_templates.hpp"
#include "src/model/model_build.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/native_mesh.hpp"
#include "src/model/save/output_target.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMarkParam = -1001203;      // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
constexpr std::uint32_t kBuiltinCopyYear = 2026;
// A source element's own level found by height, and the template's level
// that stands in for it.
constexpr double kSourceLevelTolerance = 0.01;
constexpr double kTargetLevelTolerance = 0.001;

// What a written DirectShape must read back as.
struct ExpectedShape {
  std::optional<std::int64_t> level;
  std::string name;
  std::int64_t category = 0;
  std::size_t triangles = 0;
  std::array<double, 3> lo{}, hi{};
  std::vector<std::pair<std::int64_t, std::string>> texts;
};

const std::string* text_of(const ParamValue& value) {
  const auto* text = std::get_if<ParamValue::Text>(&value.value);
  return text != nullptr ? &text->value : nullptr;
}

const Level* source_level(const Model& model, const Element& e) {
  if (e.level)
    for (const Level& level : model.levels)
      if (level.id == *e.level) return &level;
  if (const Level* near = native_level_for_elevation(model.levels, e.lo[2], kSourceLevelTolerance))
    return near;
  return model.levels.empty() ? nullptr : &model.levels.front();
}

std::optional<std::int64_t> target_level(const Model& base, const Level* source) {
  if (source == nullptr) return std::nullopt;
  for (const Level& level : base.levels)
    if (level.id >= 0 && std::abs(level.elevation - source->elevation) < kTargetLevelTolerance)
      return level.id;
  return std::nullopt;
}

ExpectedShape expected_of(const quelmar::DirectShapeRequest& r) {
  ExpectedShape out{r.level, r.name, r.category, r.triangles.size(), {}, {}, {}};
  out.lo.fill(std::numeric_limits<double>::infinity());
  out.hi.fill(-std::numeric_limits<double>::infinity());
  for (const auto& t : r.triangles)
    for (std::uint32_t v : t)
      for (int k = 0; k < 3; ++k) {
        out.lo[k] = std::min(out.lo[k], static_cast<double>(r.vertices[v][k]));
        out.hi[k] = std::max(out.hi[k], static_cast<double>(r.vertices[v][k]));
      }
  for (const auto& [id, value] : r.parameters)
    if (const std::string* text = text_of(value)) out.texts.emplace_back(id, *text);
  return out;
}

std::size_t triangle_count(const Model& model, const Element& e) {
  std::size_t n = 0;
  for (const MeshPlacement& part : e.parts)
    if (const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index))
      n += mesh->indices.size() / 3;
  return n;
}

std::optional<std::int64_t> catalog_category(const Model& model, ElementId id) {
  if (!model.catalog.geometry) return std::nullopt;
  const auto& categories = model.catalog.geometry->element_categories;
  const auto found = categories.find(id);
  if (found == categories.end()) return std::nullopt;
  return found->second;
}

bool reads_back_as(const Model& reread, const Element& e, const ExpectedShape& want) {
  if (catalog_category(reread, e.id) != want.category || e.name != want.name) return false;
  if (want.level && e.level != *want.level) return false;
  if (triangle_count(reread, e) != want.triangles) return false;
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(e.lo[k] - want.lo[k]) <= kCoordinationBoxToleranceFeet) ||
        !(std::abs(e.hi[k] - want.hi[k]) <= kCoordinationBoxToleranceFeet))
      return false;
  for (const auto& [id, text] : want.texts) {
    std::string found;
    for (const auto& [pid, value] : e.params)
      if (const std::string* t = text_of(value); pid == id && t != nullptr) found = *t;
    if (found != text) return false;
  }
  return true;
}

// The base of a copy into the built-in template: that template named as
// the project, read as a model. It depends on the year and the name alone
// and the copy only reads it, so the last one made is kept for the next
// copy (a coordinator writes copies of one project again and again); a
// picked template is read afresh each time, as its file may have changed.
std::expected<std::shared_ptr<const Model>, std::string> builtin_base(std::uint32_t year,
                                                                      const std::string& name) {
  struct Kept {
    std::uint32_t year = 0;
    std::string name;
    std::shared_ptr<const Model> base;
  };
  static std::mutex guard;
  static Kept kept;
  {
    const std::scoped_lock lock(guard);
    if (kept.base && kept.year == year && kept.name == name) return kept.base;
  }
  const auto member = builtin_template_member(year);
  if (!member) return std::unexpected(std::string(tr("Выберите RVT-шаблон целевого года.")));
  auto bytes = gunzip_template(*member);
  if (!bytes) return std::unexpected(bytes.error());
  auto made = Model::create_from_template(std::move(*bytes), name);
  if (!made) return std::unexpected(made.error());
  auto base = std::make_shared<const Model>(std::move(made->first));
  const std::scoped_lock lock(guard);
  kept = Kept{year, name, base};
  return base;
}

std::expected<std::shared_ptr<const Model>, std::string> copy_base(
    std::optional<std::vector<std::uint8_t>> template_bytes, std::uint32_t year,
    const std::string& name) {
  if (!template_bytes) {
    if (year != kBuiltinCopyYear)
      return std::unexpected(std::string(tr("Выберите RVT-шаблон целевого года.")));
    return builtin_base(year, name);
  }
  auto made = Model::create_from_template(std::move(*template_bytes), name);
  if (!made) return std::unexpected(made.error());
  return std::make_shared<const Model>(std::move(made->first));
}

std::expected<void, std::string> check_records_of(const quelmar::RvtFile& written,
                                                  const quelmar::RvtFile& base,
                                                  const std::vector<std::string>& streams,
                                                  std::span<const std::int64_t> sample_walls) {
  SavedRecordIntent intent;
  intent.adds_records = true;
  for (const std::int64_t id : sample_walls) intent.deleted.insert(static_cast<std::uint64_t>(id));
  return check_rewritten_records(written, base, streams, intent);
}

}  // namespace

std::expected<void, std::string> check_coordination_copy_records(
    const quelmar::RvtFile& written, const quelmar::RvtFile& base,
    std::span<const std::int64_t> sample_walls) {
  const auto refused = [] {
    return std::unexpected(
        std::string(tr("Проверка состава координационной копии RVT не пройдена.")));
  };
  auto streams = rewritten_partition_streams(written, base);
  if (!streams) return refused();
  return check_records_of(written, base, *streams, sample_walls);
}

std::expected<std::vector<std::uint8_t>, std::string> write_coordination_copy(
    const Model& model, std::optional<std::vector<std::uint8_t>> template_bytes,
    std::uint32_t year) {
  // 1. The base: the picked template, else the built-in project of 2026.
  auto made = copy_base(std::move(template_bytes), year, model.name);
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<const Model> kept_base = std::move(*made);
  const Model& base = *kept_base;
  if (base.rvt_version != year)
    return std::unexpected(
        tr_format("Для координационной копии требуется шаблон Revit {0}.", year));
  // Only sample walls may stand in the base: the copy deletes them, and
  // anything else would be shown as part of the model.
  std::vector<std::int64_t> sample_walls;
  if (base.base)
    for (const auto& [id, e] : *base.base) {
      if (!e.ifc.starts_with("IFCWALL"))
        return std::unexpected(std::string(
            tr("В качестве основы выберите пустой RVT или шаблон со стенами-образцами.")));
      sample_walls.push_back(id);
    }

  // 2. One DirectShape per element with triangles. Each element's mesh is
  // its own: made on the pool, kept in element order.
  std::vector<const Element*> meshed;
  for (const auto& [id, e] : model.elements)
    if (!e.parts.empty()) meshed.push_back(&e);
  std::vector<std::optional<quelmar::DirectShapeRequest>> made_requests(meshed.size());
  std::vector<std::optional<std::string>> refusals(meshed.size());
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, meshed.size()),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
          const Element& e = *meshed[k];
          auto mesh = native_mesh_for_element(model, e);
          if (!mesh) {
            refusals[k] = std::move(mesh.error());
            continue;
          }
          // Triangles with no area carry no facet a DirectShape could hold;
          // the copy shows the rest, and is checked against the rest.
          std::erase_if(mesh->triangles, [&](const auto& t) {
            return quelmar::is_degenerate_triangle(mesh->positions, t);
          });
          if (mesh->triangles.empty()) continue;
          quelmar::DirectShapeRequest r;
          r.level = target_level(base, source_level(model, e));
          r.name = std::move(mesh->name);
          r.category = catalog_category(model, e.id).value_or(mesh->category);
          for (auto& [pid, value] : mesh->params)
            if ((pid == kMarkParam || pid == kCommentsParam) && text_of(value) != nullptr)
              r.parameters.emplace_back(pid, std::move(value));
          r.vertices = std::move(mesh->positions);
          r.triangles = std::move(mesh->triangles);
          made_requests[k] = std::move(r);
        }
      });
  std::vector<quelmar::DirectShapeRequest> requests;
  for (std::size_t k = 0; k < meshed.size(); ++k) {
    if (refusals[k]) return std::unexpected(std::move(*refusals[k]));
    if (made_requests[k]) requests.push_back(std::move(*made_requests[k]));
  }
  if (requests.empty())
    return std::unexpected(std::string(tr("В исходном проекте нет треугольной геометрии.")));

  // 3. Written into the base, its sample walls deleted in the same commit.
  auto base_bytes = base.source.copy();
  if (!base_bytes) return std::unexpected(base_bytes.error().display());
  auto written =
      quelmar::create_direct_shapes_plain(std::move(*base_bytes), requests, sample_walls);
  if (!written) return std::unexpected(written.error().display());
  std::vector<ExpectedShape> expected;
  expected.reserve(requests.size());
  for (const auto& r : requests) expected.push_back(expected_of(r));
  requests.clear();

  // 4. Read back every partition the commit rewrote, record by record, as a
  // save does: a stray byte in a record the copy kept would otherwise pass,
  // as the model read again below looks only at the new elements.
  quelmar::SharedBytes written_bytes(std::move(written->bytes));
  auto after = quelmar::RvtFile::open_shared(written_bytes, quelmar::ReadLimits{});
  if (!after) return std::unexpected(after.error().display());
  const auto refused = [] {
    return std::unexpected(
        std::string(tr("Проверка состава координационной копии RVT не пройдена.")));
  };
  if (!base.source_file) return refused();
  auto streams = rewritten_partition_streams(*after, *base.source_file);
  if (!streams) return refused();

  // 5. Read back: the release, exactly the new elements, and each of them
  // as it was written. Every other record of the copy is the base's, byte
  // for byte, or gone with a sample wall (step 4), and the base holds no
  // other element: only the new elements can read otherwise than the base
  // does, so they are read alone, from the partitions the copy rewrote,
  // with the levels they stand on. Both reads only read the written bytes:
  // they run side by side, and the read of the elements counts only once
  // the records have passed.
  auto live = quelmar::live_copies(*base.source_file);
  if (!live) return refused();
  std::unordered_set<std::int64_t> only(written->ids.begin(), written->ids.end());
  for (const Level& level : base.levels)
    if (level.id >= 0) only.insert(level.id);
  BuildControl control;
  control.only_partitions = &*streams;
  control.types_elsewhere = base.catalog.geometry.get();
  // The commit added records and removed the sample walls' and made no
  // copies: the copy stores records more than once as the base does.
  control.known_copies = *live;
  control.only_elements = &only;
  control.opened = &*after;
  std::optional<std::expected<void, std::string>> checked;
  std::optional<std::expected<std::pair<Model, ReadStats>, std::string>> reread;
  tbb::parallel_invoke(
      [&] { checked = check_records_of(*after, *base.source_file, *streams, sample_walls); },
      [&] { reread = build_model_from_rvt(written_bytes, model.name, false, control); });
  if (!*checked) return std::unexpected(std::move(checked->error()));
  if (!*reread) return std::unexpected(std::move(reread->error()));
  const Model& copy = (*reread)->first;
  // Masses show only in views that show them, and an empty project's views
  // do not (as in Revit): a mass shape is confirmed by its record alone.
  std::size_t hidden = 0;
  for (std::size_t k = 0; k < expected.size() && k < written->ids.size(); ++k)
    if (quelmar::is_mass_category(expected[k].category) && copy.element(written->ids[k]) == nullptr)
      ++hidden;
  if (copy.rvt_version != year || copy.elements.size() + hidden != expected.size() ||
      written->ids.size() != expected.size())
    return std::unexpected(
        std::string(tr("Проверка состава координационной копии RVT не пройдена.")));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const ElementId id = written->ids[k];
    const Element* e = copy.element(id);
    if (e == nullptr && quelmar::is_mass_category(expected[k].category) &&
        catalog_category(copy, id) == expected[k].category)
      continue;
    if (e == nullptr) return std::unexpected(tr_format("В копии отсутствует элемент {0}", id));
    if (!reads_back_as(copy, *e, expected[k]))
      return std::unexpected(tr_format(
          "Повторное чтение координационного элемента «{0}» ({1}) не подтвердило геометрию или "
          "свойства.",
          expected[k].name, id));
  }
  { [[maybe_unused]] const Model released = std::move((*reread)->first); }
  { [[maybe_unused]] const quelmar::RvtFile closed = std::move(*after); }
  kept_base.reset();
  auto bytes = written_bytes.take_or_copy();
  if (!bytes) return std::unexpected(bytes.error().display());
  return std::move(*bytes);
}

std::optional<std::string> coordination_copy_target_refusal(const Model& model,
                                                            const std::filesystem::path& target) {
  return separate_output_refusal(model, target,
                                 tr("Выберите отдельный файл для координационной копии."));
}

}  // namespace dorvek
