/*
 * Keeps material changes in two places at once: `material_edits`, the lasting record, and the
 * catalogue geometry, which is what gets displayed. A single change writes both directly, while
 * lay_material_edits replays the whole record over a geometry. Refusals return translated text
 * before either place is touched.
 */
#include "src/model/edits/material_store.hpp"

#include <algorithm>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/records/level.hpp"

namespace dorvek {
namespace {

constexpr std::uint8_t kLeastAlpha = 15;

bool has_control_characters(std::string_view text) {
  // The cast matters where `char` is signed: the byte 0xD0 of a Cyrillic letter would read as -48
  // and count as a control character.
  return std::ranges::any_of(
      text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool known_material(const Model& model, std::int64_t id) {
  if (model.material_edits.created.contains(id)) return true;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  return geometry != nullptr && geometry->materials.contains(id);
}

}  // namespace

void lay_material_edits(quelmar::ModelGeometry& geometry, const MaterialEdits& edits) {
  // Created materials come first with try_emplace, which gives the default colour only where none
  // exists; the picked colours then overwrite it.
  for (const auto& [id, name] : edits.created) {
    geometry.names.insert_or_assign(id, name);
    geometry.materials.try_emplace(id, kNewMaterialColour);
  }
  for (const auto& [id, colour] : edits.colours) geometry.materials.insert_or_assign(id, colour);
}

void apply_material_edits(Model& model) {
  if (model.material_edits == MaterialEdits{}) return;
  lay_material_edits(own_geometry(model), model.material_edits);
}

std::expected<void, std::string> set_material_colour(Model& model, std::int64_t id,
                                                     MaterialColour colour) {
  if (!known_material(model, id))
    return std::unexpected(tr_format("Материал #{0} не найден в модели.", id));
  // Raising alpha before the comparison below means that picking alpha 3 for a material already at
  // 15 is no change, so no edit is recorded and the revision stays.
  colour[3] = std::max(colour[3], kLeastAlpha);
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  if (geometry != nullptr)
    if (const auto it = geometry->materials.find(id);
        it != geometry->materials.end() && it->second == colour)
      return {};
  model.material_edits.colours.insert_or_assign(id, colour);
  own_geometry(model).materials.insert_or_assign(id, colour);
  ++model.revision;
  return {};
}

std::expected<std::int64_t, std::string> create_material(Model& model, std::string_view typed) {
  const std::string name(trim_unicode_whitespace(typed));
  if (name.empty()) return std::unexpected(std::string(tr("Введите имя материала.")));
  // The limit counts UTF-8 bytes, not letters; a Cyrillic letter takes two.
  if (name.size() > kMaxLevelNameBytes || has_control_characters(name))
    return std::unexpected(
        std::string(tr("Введите имя материала длиной до 1024 байт без управляющих символов.")));
  const std::string lower = to_lower_unicode(name);
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  // The comparison uses the displayed name, so the numbered fallback name of an unnamed material
  // is taken too.
  if (geometry != nullptr)
    for (const auto& [id, colour] : geometry->materials)
      if (to_lower_unicode(material_name(model, id)) == lower)
        return std::unexpected(tr_format("Материал «{0}» уже есть в проекте.", name));
  for (const auto& [id, other] : model.material_edits.created)
    if (to_lower_unicode(other) == lower)
      return std::unexpected(tr_format("Материал «{0}» уже есть в проекте.", name));
  const auto& created = model.material_edits.created;
  // Ids count downwards: the second material gets kFirstEditorMaterialId - 1. This relies on
  // `created` iterating in ascending order, so that `begin()` is the lowest id.
  const std::int64_t id = created.empty() ? kFirstEditorMaterialId : created.begin()->first - 1;
  model.material_edits.created.emplace(id, name);
  // own_geometry may replace a shared geometry with a copy, so the `geometry` pointer read earlier
  // must not be used from here on.
  quelmar::ModelGeometry& own = own_geometry(model);
  own.names.insert_or_assign(id, name);
  own.materials.try_emplace(id, kNewMaterialColour);
  ++model.revision;
  return id;
}

std::string material_name(const Model& model, std::int64_t id) {
  return model.name_of(id).value_or(tr_format("Материал #{0}", id));
}

}  // namespace dorvek
