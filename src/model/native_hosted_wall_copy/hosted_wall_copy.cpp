/*
 * Copies a wall together with the one opening it hosts, as a single native addition. The selection
 * is first reduced to one donor wall and opening, then their ids and the offset are packed into a
 * request with two callbacks. The build callback has the library write new bytes and returns the
 * new ids; the verify callback compares the models before and after against the donors. Both
 * depend on one id order: wall, opening, then nested instances. Failures come back as translated
 * text.
 */
#include "src/model/native_hosted_wall_copy/hosted_wall_copy.hpp"

#include <cmath>

#include "quelmar/native_openings/hosted_wall_copy.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/library_refusal.hpp"
#include "src/model/records/hosted_insert.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// Shared by several checks below: an empty or oversized selection, ids that name no common wall,
// an unsuitable wall and a wall without an opening all give this text.
constexpr std::string_view kSelectWall = "Выберите одну прямую стену с одиночной дверью или окном.";

// The pointer refers into the model's geometry, so it must not outlive that geometry; null means
// no geometry or no class for the id.
const std::string* class_of(const Model& model, ElementId id) {
  if (!model.catalog.geometry) return nullptr;
  const auto found = model.catalog.geometry->classes.find(id);
  return found == model.catalog.geometry->classes.end() ? nullptr : &found->second;
}

// The wall a selected id stands for: a nested component stands for its
// parent instance, a door or window for its host wall.
std::optional<ElementId> wall_named_by(const Model& model, ElementId id) {
  if (id < 1) return std::nullopt;
  // The parent replaces the id before the element lookup, so a nested component needs no element
  // of its own. With component 40 in door 30 hosted by wall 20, 40 becomes 30 here and the host
  // lookup then gives 20.
  if (const auto parent = model.record_field_value(id, "m_superInstanceId")) id = *parent;
  const Element* element = model.element(id);
  if (!element) return std::nullopt;
  if (is_door_or_window_class(element->ifc)) {
    const auto host = model.record_field_value(id, "m_hostId");
    if (!host || !model.element(*host)) return std::nullopt;
    return *host;
  }
  if (element->ifc.starts_with("IFCWALL")) return id;
  return std::nullopt;
}

}  // namespace

// Checks run from cheap to specific: document, selection, wall, opening, nested instances, groups,
// pending edits, level. The first failure decides the text.
std::expected<HostedWallCopySource, std::string> hosted_wall_copy_source(
    const Model& model, const std::set<ElementId>& selection) {
  if (model.rvt_version != 2023u || model.document_kind != "rvt")
    return refuse("Копирование стены с проёмом доступно в проекте RVT 2023.");
  if (selection.empty() || selection.size() > 2) return refuse(kSelectWall);
  std::optional<ElementId> wall_id;
  for (const ElementId id : selection) {
    const auto wall = wall_named_by(model, id);
    // Each id must lead to the same wall: {20, 30} passes when door 30 is hosted by wall 20, while
    // an id that leads to no wall refuses the whole selection.
    if (!wall || (wall_id && *wall != *wall_id)) return refuse(kSelectWall);
    wall_id = wall;
  }
  const Element* wall = model.element(*wall_id);
  const std::string* cls = class_of(model, *wall_id);
  const quelmar::ElementInfo* info = catalogue_info(model, *wall_id);
  if (!wall || !wall->wall_line || !cls || (*cls != "SWall" && *cls != "VWall") || !info ||
      !info->wall_axis || !info->native_wall_has_cutout)
    return refuse(kSelectWall);

  const Element* opening = nullptr;
  for (const auto& [id, element] : model.elements) {
    // A missing host field compares unequal to the wall id, so unhosted doors and windows are
    // skipped here.
    if (!is_door_or_window_class(element.ifc) ||
        model.record_field_value(id, "m_hostId") != *wall_id)
      continue;
    // Refuses on the second opening found, or on a first one whose level differs from the wall's.
    // The scan therefore runs through all elements and does not stop at the first match.
    if (opening || element.level != wall->level)
      return refuse("Копирование доступно для стены с одной дверью или окном на её уровне.");
    opening = &element;
  }
  if (!opening) return refuse(kSelectWall);

  // Only an opening with no nested instances or exactly two goes on; the build below likewise
  // returns either none or one pair of nested ids.
  std::vector<ElementId> involved = nested_instances_of(model, opening->id);
  if (involved.size() != 0 && involved.size() != 2)
    return refuse(
        "У проёма есть вложенные экземпляры или дополнительные связи, для которых копирование "
        "пока недоступно.");
  // From here the list holds the whole donor set, two or four ids, so the group and journal checks
  // cover nested instances too.
  involved.push_back(wall->id);
  involved.push_back(opening->id);
  for (const ElementId id : involved)
    if (model.is_group_member(id))
      return refuse("Для стены или проёма в группе откройте редактирование группы.");
  // One pending command on any donor blocks the copy; edits to other elements do not.
  for (const EditCommand& command : model.journal)
    if (std::find(involved.begin(), involved.end(), command_element(command)) != involved.end())
      return refuse(
          "Сохраните правки выбранной стены и проёма и откройте RVT заново перед копированием.");

  const Level* level = model.level_of_element(*wall);
  // The level must lie inside the levels vector, because the index returned below is the pointer's
  // distance from the vector's start.
  if (!level || level < model.levels.data() || level >= model.levels.data() + model.levels.size())
    return refuse("Не найден базовый уровень стены.");
  return HostedWallCopySource{wall->id, opening->id,
                              static_cast<std::size_t>(level - model.levels.data())};
}

std::expected<std::pair<ElementId, ElementId>, std::string> copy_hosted_wall(
    Model& model, const std::set<ElementId>& selection, CopyOffset offset) {
  // The comparison is in feet and negated, so a shift of 1e-6 or less is refused; 1e-7 counts as
  // no move. NaN and infinity fail the finite tests first.
  if (!std::isfinite(offset.dx) || !std::isfinite(offset.dy) ||
      !(std::hypot(offset.dx, offset.dy) > 1e-6))
    return refuse("Укажите конечную точку копирования, отличную от исходной.");
  auto source = hosted_wall_copy_source(model, selection);
  if (!source) return std::unexpected(std::move(source.error()));
  auto ids = model.commit_native_addition(
      hosted_wall_copy_addition({offset, source->wall, source->opening}));
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Guards the two index reads below. Ids after the second belong to nested copies and are not
  // returned.
  if (ids->size() < 2) return refuse("Нативная копия не вернула идентификаторы стены и проёма.");
  return std::pair{(*ids)[0], (*ids)[1]};
}

// Matches by substring, so the order of the tests matters: a text holding both the nested-window
// phrase and the overlap phrase must get the nested wording.
std::string hosted_wall_copy_refusal(std::string_view library_text) {
  if (library_text.find("unsupported nested hosted window:") != std::string_view::npos)
    return std::string(
        tr("У проёма есть вложенные экземпляры или дополнительные связи, для которых копирование "
           "пока недоступно."));
  if (library_text.find("expected an independent wall-hosted instance on its wall's level") !=
      std::string_view::npos)
    return std::string(
        tr("Копирование доступно для независимой стены и проёма на одном уровне без "
           "дополнительных связей."));
  if (library_text.find("would overlap its donor") != std::string_view::npos)
    return std::string(tr("Укажите положение дальше от исходной стены: стены перекрываются."));
  // Unrecognised text is kept inside the general message, so its detail still reaches the user.
  return tr_format("Не удалось скопировать стену с проёмом: {0}", library_text);
}

std::expected<NativeAdditionBuild, std::string> write_native_hosted_wall_copy(
    const HostedWallCopyRequest& request, const quelmar::SharedBytes& bytes) {
  // Owns the bytes that the span points to in the on-demand case, so it is declared outside the
  // branch and lives until the library call is done.
  std::vector<std::uint8_t> read_whole;
  std::span<const std::uint8_t> whole;
  if (bytes.reads_on_demand()) {
    auto copied = bytes.copy();
    if (!copied) return std::unexpected(hosted_wall_copy_refusal(copied.error().display()));
    read_whole = std::move(*copied);
    whole = read_whole;
  } else {
    whole = bytes.span();
  }
  auto copy = quelmar::copy_hosted_wall(whole, request.donor_wall, request.donor_opening,
                                        {request.offset.dx, request.offset.dy});
  // The display keeps the library's text, which the copy's own wordings
  // are found by; any other refusal reads in the user's language where the
  // editor has it.
  if (!copy) return std::unexpected(hosted_wall_copy_refusal(library_refusal_text(copy.error())));
  // This order is a contract: the verifier and the caller take index 0 as the wall and index 1 as
  // the opening.
  std::vector<ElementId> ids{copy->copy.wall_id, copy->copy.instance_id};
  if (const auto& pair = copy->copy.nested_components) {
    ids.push_back(pair->first);
    ids.push_back(pair->second);
  }
  return NativeAdditionBuild{quelmar::SharedBytes(std::move(copy->bytes)), std::move(ids)};
}

std::optional<std::string> verify_native_hosted_wall_copy(const HostedWallCopyRequest& request,
                                                          const Model& before, const Model& after,
                                                          const std::vector<ElementId>& new_ids) {
  // Must come before the reads of the first two ids and before the iterator two past the start,
  // which would be out of range on a shorter list.
  if (new_ids.size() < 2)
    return std::string(tr("Нативная копия не вернула идентификаторы стены и проёма."));
  // Everything after the first two ids counts as nested: four ids give two nested ones, two ids
  // give an empty list.
  HostedOpeningCopyIds ids{new_ids[0], new_ids[1],
                           std::vector<ElementId>(new_ids.begin() + 2, new_ids.end()), new_ids};
  if (auto refused =
          verify_hosted_opening_copy(request.offset, request.donor_opening, before, after, ids))
    return refused;
  // Stands in for a missing base; the copied wall is then not found in it and the check refuses.
  static const std::map<ElementId, Element> kNone;
  return verify_copied_element(request.offset, before.base ? *before.base : kNone,
                               after.base ? *after.base : kNone, request.donor_wall, new_ids[0]);
}

NativeAdditionRequest hosted_wall_copy_addition(HostedWallCopyRequest request) {
  NativeAdditionRequest out;
  out.kind = NativeAdditionKind::HostedWallCopy;
  // Both callbacks capture the request by value, since they run after this function's parameter is
  // gone.
  out.build = [request](const quelmar::SharedBytes& bytes) {
    return write_native_hosted_wall_copy(request, bytes);
  };
  out.verify = [request](const Model& before, const Model& after,
                         const std::vector<ElementId>& new_ids) {
    return verify_native_hosted_wall_copy(request, before, after, new_ids);
  };
  return out;
}

}  // namespace dorvek
