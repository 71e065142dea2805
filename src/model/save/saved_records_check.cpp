#include "src/model/save/saved_records_check.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/saved_wall.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model_params.hpp"

namespace dorvek {
namespace {

using Op = quelmar::EditCommand::Op;

constexpr double kLineTolerance = 1e-4;        // feet
constexpr double kPointTolerance = 1e-6;       // feet
constexpr double kBaseOffsetTolerance = 1e-6;  // feet
constexpr std::int64_t kWallHeightSlackUm = 500;

bool near(const Point3d& a, const Point3d& b, double tolerance) {
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(a[k] - b[k]) <= tolerance)) return false;
  return true;
}

// `what` is already translated.
std::string fault(ElementId id, std::string_view what) {
  return tr_format("Элемент №{0} после записи прочитан иначе: {1}. Файл не записан.", id, what);
}

bool is_wall_level_command(const Op& op) {
  return std::holds_alternative<quelmar::edit_op::SetWallBaseOffset>(op) ||
         std::holds_alternative<quelmar::edit_op::SetWallBaseConstraint>(op) ||
         std::holds_alternative<quelmar::edit_op::SetWallTopConstraint>(op);
}

bool is_wall_command(const Op& op) {
  return is_wall_level_command(op) || std::holds_alternative<quelmar::edit_op::ModifyWall>(op) ||
         std::holds_alternative<quelmar::edit_op::CopyWall>(op);
}

std::int64_t op_element(const Op& op) {
  return std::visit([](const auto& c) { return c.element; }, op);
}

std::optional<double> number_param(const Element& e, std::int64_t param) {
  const ParamValue* v = find_param(e, param);
  if (v == nullptr) return std::nullopt;
  if (const auto* d = std::get_if<ParamValue::Double>(&v->value)) return d->value;
  if (const auto* i = std::get_if<ParamValue::Int>(&v->value)) return static_cast<double>(i->value);
  return std::nullopt;
}

bool same_param(const Element& before, const Element& after, std::int64_t param) {
  const ParamValue* a = find_param(before, param);
  const ParamValue* b = find_param(after, param);
  if (a == nullptr || b == nullptr) return a == b;
  return a->approx_eq(*b);
}

// A wall as the signature comparison sees it: levels and top offset, then
// the saved form of its line, mark and comments.
bool signatures_agree(const WallSnapshot& a, const WallSnapshot& b) {
  return a.base_level == b.base_level && a.top_level == b.top_level &&
         a.top_offset_um == b.top_offset_um &&
         a.wall.level_elevation_mm == b.wall.level_elevation_mm &&
         a.wall.ends_mm == b.wall.ends_mm && a.wall.mark == b.wall.mark &&
         a.wall.comments == b.wall.comments &&
         std::abs(a.wall.base_um[0] - b.wall.base_um[0]) <= kWallHeightSlackUm &&
         std::abs(a.wall.base_um[1] - b.wall.base_um[1]) <= kWallHeightSlackUm &&
         std::abs(a.wall.height_um - b.wall.height_um) <= kWallHeightSlackUm;
}

// Whether every parameter of `params` the open model overrides on the
// record `own` reads back with the same value on the file's record `id`.
bool type_params_agree(const Model& edited, ElementId own, const Model& reread, ElementId id,
                       const std::set<std::int64_t>& params) {
  std::optional<std::vector<std::pair<std::int64_t, ParamValue>>> rows;
  for (std::int64_t param : params) {
    const auto override_value = edited.param_overrides.find({own, param});
    if (override_value == edited.param_overrides.end()) continue;
    if (!rows) rows = type_parameter_list(reread, id, false, 0);
    const auto row =
        std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r.first == param; });
    if (row == rows->end() || !override_value->second.approx_eq(row->second)) return false;
  }
  return true;
}

bool is_project_info(const Model& model, ElementId id) {
  return model.project_info && model.project_info->element_id == id;
}

// Whether every parameter of `params` the open model set on its project
// information reads back with the same value from the file's project
// information, which must be the same element. The project information is
// no element of the model and no type: its values are read from its own
// record, whatever set of the record holds them.
bool project_info_params_agree(const Model& edited, ElementId id, const Model& reread,
                               const std::set<std::int64_t>& params) {
  if (!reread.project_info || reread.project_info->element_id != id) return false;
  const auto& stored = reread.project_info->parameters;
  for (std::int64_t param : params) {
    const auto override_value = edited.param_overrides.find({id, param});
    if (override_value == edited.param_overrides.end()) continue;
    const auto found = stored.find(param);
    if (found == stored.end() || !override_value->second.approx_eq(found->second)) return false;
  }
  return true;
}

const std::string* level_name(const Model& model, ElementId id) {
  for (const Level& level : model.levels)
    if (level.id == id) return &level.name;
  return nullptr;
}

}  // namespace

bool wall_constraints_agree(const Element& before, const Element& after) {
  if (before.level != after.level) return false;
  const auto top = wall_top_level_id(before);
  if (top != wall_top_level_id(after)) return false;
  if (top && !(wall_top_offset(before) == wall_top_offset(after))) return false;
  // A wall without a base offset in both files agrees; one that has it in
  // only one of them does not.
  const auto a = number_param(before, kWallBaseOffsetParam);
  const auto b = number_param(after, kWallBaseOffsetParam);
  if (a.has_value() != b.has_value()) return false;
  return !a || std::abs(*a - *b) < kBaseOffsetTolerance;
}

std::expected<void, std::string> check_saved_records(const Model& edited,
                                                     const quelmar::EditJournal& pending,
                                                     const std::map<ElementId, ElementId>& copy_ids,
                                                     const std::vector<std::int64_t>& session_ids,
                                                     const Model& reread,
                                                     const quelmar::ElementIdSet* file_table,
                                                     const std::set<ElementId>* scope) {
  // Where the file keeps an element the pending journal names.
  auto file_id = [&](std::int64_t id) -> std::optional<std::int64_t> {
    if (id >= 0) return id;
    const std::size_t k = static_cast<std::size_t>(-(id + 1));
    if (k < session_ids.size()) return session_ids[k];
    return std::nullopt;
  };

  std::set<std::int64_t> deleted, touched, renamed, wall_level_walls;
  std::map<std::int64_t, std::set<std::int64_t>> params;
  bool wall_edits = false;
  for (const quelmar::EditCommand& command : pending.commands) {
    const Op& op = command.op;
    const std::int64_t id = op_element(op);
    if (std::holds_alternative<quelmar::edit_op::Delete>(op)) {
      deleted.insert(id);
      continue;
    }
    touched.insert(id);
    if (const auto* p = std::get_if<quelmar::edit_op::SetParam>(&op)) params[id].insert(p->param);
    if (std::holds_alternative<quelmar::edit_op::Rename>(op)) renamed.insert(id);
    if (is_wall_command(op)) wall_edits = true;
    if (is_wall_level_command(op) && id > 0) wall_level_walls.insert(id);
  }

  // Deletions: gone from the file, graphics and table entry alike: an
  // element whose graphics went but whose entry stayed is still in the
  // project, though the reader no longer places it.
  for (std::int64_t id : deleted) {
    const auto in_file = file_id(id);
    if (in_file && (reread.elements.contains(*in_file) ||
                    (file_table != nullptr && file_table->contains(*in_file))))
      return std::unexpected(fault(id, tr("не удалён")));
  }
  // Every element the open model keeps is still in the file (of `scope`,
  // when given, which is far smaller than the model).
  const auto kept = [&](ElementId id) -> std::expected<void, std::string> {
    if (id < 0 || deleted.contains(id) || !edited.elements.contains(id)) return {};
    if (!reread.elements.contains(id)) return std::unexpected(fault(id, tr("отсутствует")));
    return {};
  };
  if (scope != nullptr) {
    for (ElementId id : *scope)
      if (auto there = kept(id); !there) return there;
  } else {
    for (const auto& [id, e] : edited.elements)
      if (auto there = kept(id); !there) return there;
  }
  // The records the session changed; a copy is compared with the open
  // model's copy, which the editor knows under its own id.
  std::map<std::int64_t, ElementId> editor_id_of;
  for (const auto& [editor, library] : copy_ids) editor_id_of[library] = editor;
  for (std::int64_t id : touched) {
    const auto in_file = file_id(id);
    if (!in_file) return std::unexpected(fault(id, tr("отсутствует")));
    ElementId own = id;
    if (id < 0) {
      const auto editor = editor_id_of.find(id);
      if (editor == editor_id_of.end()) return std::unexpected(fault(id, tr("отсутствует")));
      own = editor->second;
    }
    if (const std::string* name = level_name(edited, id)) {
      const std::string* got = level_name(reread, id);
      if (got == nullptr || *got != *name) return std::unexpected(fault(id, tr("имя уровня")));
      continue;
    }
    // Any other record renamed (a type, a view, an element): the file's
    // name for it is the open model's.
    if (renamed.contains(id)) {
      const auto name = edited.name_of(own);
      if (name && reread.name_of(*in_file) != name) return std::unexpected(fault(own, tr("имя")));
    }
    if (is_project_info(edited, own)) {
      if (const auto set = params.find(id); set != params.end())
        if (!project_info_params_agree(edited, own, reread, set->second))
          return std::unexpected(fault(own, tr("параметр")));
      continue;
    }
    const Element* before = edited.element(own);
    if (before == nullptr) {
      // A type (or another record without an element of its own) keeps its
      // edited values as overrides: each must read back as the type's
      // parameter in the file.
      if (const auto set = params.find(id); set != params.end())
        if (!type_params_agree(edited, own, reread, *in_file, set->second))
          return std::unexpected(fault(own, tr("параметр")));
      continue;
    }
    const Element* after = reread.element(*in_file);
    if (after == nullptr) return std::unexpected(fault(own, tr("отсутствует")));
    if (before->type_id != after->type_id) return std::unexpected(fault(own, tr("тип")));
    if (before->insert.has_value() != after->insert.has_value() ||
        (before->insert &&
         !near({(*before->insert)[0], (*before->insert)[1], (*before->insert)[2]},
               {(*after->insert)[0], (*after->insert)[1], (*after->insert)[2]}, kPointTolerance)))
      return std::unexpected(fault(own, tr("точка вставки")));
    if (before->wall_line.has_value() != after->wall_line.has_value() ||
        (before->wall_line &&
         (!near(before->wall_line->start, after->wall_line->start, kLineTolerance) ||
          !near(before->wall_line->end, after->wall_line->end, kLineTolerance) ||
          !(std::abs(before->wall_line->height - after->wall_line->height) <= kLineTolerance))))
      return std::unexpected(fault(own, tr("ось стены")));
    if (edited.pinned.contains(own) != reread.pinned.contains(*in_file))
      return std::unexpected(fault(own, tr("закрепление")));
    if (const auto set = params.find(id); set != params.end())
      for (std::int64_t param : set->second)
        if (find_param(*before, param) != nullptr && !same_param(*before, *after, param))
          return std::unexpected(fault(own, tr("параметр")));
  }

  if (!wall_edits) return {};
  for (std::int64_t id : wall_level_walls) {
    const Element* before = edited.element(id);
    if (before == nullptr) continue;
    const Element* after = reread.element(id);
    if (after == nullptr || !wall_constraints_agree(*before, *after))
      return std::unexpected(
          tr_format("У стены №{0} после записи изменились привязки к уровням или смещения.", id));
  }
  auto a = edited.wall_snapshots(scope);
  if (!a) return std::unexpected(a.error());
  auto b = reread.wall_snapshots();
  if (!b) return std::unexpected(b.error());
  bool differ = a->size() != b->size();
  for (std::size_t i = 0; !differ && i < a->size(); ++i)
    differ = !signatures_agree((*a)[i], (*b)[i]);
  if (differ)
    return std::unexpected(std::string(
        tr("Проверка геометрии, уровней или параметров стен после повторного открытия RVT не "
           "пройдена. Файл не записан.")));
  return {};
}

}  // namespace dorvek
