/*
 * Decides what the component tool places for a chosen kind: a parametric opening, a copy of a
 * family type already in the model, or the parametric kind itself. prepare_component_placement
 * runs when a kind is chosen; it fills the placement's cached type catalogue on first need, picks
 * a type and a sample instance on the level, and returns the prompt to show. follow_sample_level
 * then keeps the sample in step when the level changes. Both write the same ComponentPlacement,
 * where a sample instance and `needs_sample` exclude each other.
 */
#include "src/app/place_component/component_placement.hpp"

#include <algorithm>
#include <unordered_set>

#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

namespace {

// A row without a category puts no limit on the family types that may stand in for the kind.
struct KindRow {
  std::optional<std::int64_t> category;
  std::string_view description;
};

// By `ParametricFamilyKind`: Revit's built-in categories of doors, windows,
// columns, structural columns, structural foundations, duct terminals,
// plumbing fixtures, lighting fixtures and planting.
constexpr KindRow kKinds[commands::kParametricFamilyKindCount] = {
    {-2000023, "Дверь 3D с коробкой, полотном и ручками + вырез в стене"},
    {-2000014, "Окно 3D с рамой, подоконником, импостами и стеклом"},
    {-2000100, "Архитектурная колонна (база + ствол + капитель)"},
    {-2001330, "Несущая колонна (двутавр / круглая / ж/б)"},
    {-2001300, "Ступенчатый столбчатый фундамент 1400×1400 мм"},
    {-2008013, "Потолочный 4-сторонний диффузор 600×600 с патрубком"},
    {-2001160, "Умывальник на пьедестале со смесителем"},
    {-2001120, "Потолочный LED-светильник 600×600 с корпусом"},
    {-2001360, "3D-дерево (ствол + ярусная крона)"},
    {std::nullopt, "Компонент модели (рабочий стол 1200×700 мм)"},
};

// An index past the table falls back to the last row, the general model component, instead of
// reading out of bounds.
const KindRow& row_of(ParametricFamilyKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return kKinds[index < std::size(kKinds) ? index : std::size(kKinds) - 1];
}

}  // namespace

std::optional<std::int64_t> family_kind_category(ParametricFamilyKind kind) {
  return row_of(kind).category;
}

std::string_view family_kind_description(ParametricFamilyKind kind) {
  return row_of(kind).description;
}

// Gives each type once, in the order the instances first mention it; that order later decides
// which type is preferred.
std::vector<FamilyTypeEntry> family_types_of(const Model& model,
                                             std::span<const FamilyInstanceEntry> instances) {
  std::vector<FamilyTypeEntry> out;
  std::unordered_set<std::int64_t> seen;
  for (const FamilyInstanceEntry& instance : instances) {
    // The catalogue's type of the instance, else the element's own.
    std::optional<std::int64_t> type;
    // Stays empty when the type comes from the element itself, in which case the instance's label
    // serves as the type's name.
    std::optional<std::string> name;
    if (const auto t = model.catalog.element_types.find(instance.id);
        t != model.catalog.element_types.end()) {
      type = t->second;
      name = model.type_name_of(instance.id);
    } else if (const Element* element = model.element(instance.id)) {
      type = element->type_id;
    }
    // `insert` reports false for a type already seen, so the first instance of a type supplies its
    // name and category. Instances with no known type are skipped.
    if (!type || !seen.insert(*type).second) continue;
    out.push_back({name.value_or(instance.label), *type, instance.category_id});
  }
  return out;
}

std::expected<std::vector<FamilyTypeEntry>, std::string> read_family_type_catalog(
    const Model& model) {
  auto instances = read_family_instance_catalogue(model);
  if (!instances) return std::unexpected(std::move(instances.error()));
  return family_types_of(model, *instances);
}

std::optional<std::int64_t> instance_of_type_on_level(const Model& model, std::int64_t type_id,
                                                      std::size_t level_index) {
  if (level_index >= model.levels.size()) return std::nullopt;
  const std::int64_t level = model.levels[level_index].id;
  // Only a stored instance has records a native copy can be made of: the
  // session's own copies (negative ids) are passed over. The map runs by
  // id, so the first one found is the first by id.
  for (auto it = model.elements.lower_bound(1); it != model.elements.end(); ++it)
    if (it->second.type_id == type_id && it->second.level == level) return it->first;
  return std::nullopt;
}

void follow_sample_level(ComponentPlacement& placement, const Model& model,
                         std::size_t level_index) {
  // Nothing to follow without a native type, and on an unchanged level the search through the
  // elements is saved.
  if (!placement.native_type || placement.sample_level == level_index) return;
  placement.sample_instance = instance_of_type_on_level(model, *placement.native_type, level_index);
  placement.needs_sample = !placement.sample_instance;
  placement.sample_level = level_index;
}

std::string prepare_component_placement(ComponentPlacement& placement, ToolOptions& options,
                                        const Model& model, ParametricFamilyKind kind,
                                        std::size_t level_index,
                                        const FamilyCatalogReader& read_catalog) {
  const auto code = static_cast<std::uint8_t>(kind);
  // Doors and windows are always placed parametrically: this branch returns before the catalogue
  // is touched and clears whatever native type was chosen earlier.
  if (kind == ParametricFamilyKind::Door || kind == ParametricFamilyKind::Window) {
    // The user's sizes stay while the same kind is placed again.
    if (placement.requested_kind != code || placement.active_kind != code) {
      const bool door = kind == ParametricFamilyKind::Door;
      // Defaults in millimetres, set on entering the kind. Going from door to window and back to
      // door therefore restores 900 × 2100 with sill 0, even if the user had typed other sizes.
      options.opening_width_mm = door ? 900 : 1200;
      options.opening_height_mm = door ? 2100 : 1500;
      options.opening_sill_mm = door ? 0 : 900;
      placement.opening_flag = false;
    }
    placement.requested_kind = code;
    placement.native_type.reset();
    placement.instance_sample.reset();
    placement.sample_instance.reset();
    placement.needs_sample = false;
    placement.active_kind = code;
    return std::string(tr(
        "Задайте размеры и щёлкните по новой стене. Вырез сохраняется как геометрия DirectShape."));
  }
  std::optional<std::string> catalog_error;
  // Read once and then kept. A failed read stores an empty catalogue, so later calls do not try
  // again and only this call reports the error. Without a reader the default-constructed result
  // counts as a successful, empty read.
  if (!placement.family_catalog) {
    auto read =
        read_catalog ? read_catalog() : std::expected<std::vector<FamilyTypeEntry>, std::string>{};
    if (read) {
      placement.family_catalog = std::move(*read);
    } else {
      catalog_error = std::move(read.error());
      placement.family_catalog.emplace();
    }
  }
  // Keeps the kind the user asked for, while `active_kind` below may turn into the native
  // placement code.
  placement.requested_kind = code;
  const std::optional<std::int64_t> category = family_kind_category(kind);
  const auto fits = [&](const FamilyTypeEntry& e) {
    return !category || e.category_id == *category;
  };
  // A type with an instance on this level first, else the first of the category.
  std::optional<std::int64_t> candidate;
  // Catalogue order decides among several fits: if the second and third types both have an
  // instance on this level, the second wins, even though the first type also fits the category.
  for (const FamilyTypeEntry& e : *placement.family_catalog)
    if (fits(e) && instance_of_type_on_level(model, e.type_id, level_index)) {
      candidate = e.type_id;
      break;
    }
  if (!candidate) {
    const auto first = std::ranges::find_if(*placement.family_catalog, fits);
    if (first != placement.family_catalog->end()) candidate = first->type_id;
  }
  if (candidate) {
    // `instance_sample` goes with the type it was obtained for, so it is dropped only when the
    // type changes; choosing the same type again keeps it.
    if (placement.native_type != candidate) {
      placement.native_type = candidate;
      placement.instance_sample.reset();
    }
    placement.sample_instance = instance_of_type_on_level(model, *candidate, level_index);
    placement.needs_sample = !placement.sample_instance;
    placement.sample_level = level_index;
    placement.active_kind = kNativePlacementKind;
  } else {
    // No type fits, so all native state is cleared together and the parametric kind becomes
    // active.
    placement.native_type.reset();
    placement.instance_sample.reset();
    placement.sample_instance.reset();
    placement.needs_sample = false;
    placement.active_kind = code;
  }
  const std::string description(tr(family_kind_description(kind)));
  // An error implies the catalogue was just left empty, so no native type was chosen and the
  // parametric description is the right one to show.
  if (catalog_error)
    return tr_format("Каталог семейств не прочитан. {0}. {1}", description, *catalog_error);
  if (placement.native_type && placement.sample_instance)
    return std::string(tr("Укажите точку вставки на плане."));
  // A type was found but has no stored instance on this level, so the user is asked for a file
  // that contains one.
  if (placement.native_type)
    return std::string(tr("Выберите RVT с экземпляром этого типа на нужном уровне."));
  return tr_format("{0} · укажите место на плане.", description);
}

}  // namespace dorvek
