/*
 * Splits a straight wall in two at a plan point: the wall keeps its id and the part from its start
 * to the point, and a new wall takes the rest. The point is first checked and moved onto the
 * wall's axis. An authored wall is then split directly in the model's list of custom elements with
 * its own undo step, while any other wall becomes one batch of edit commands. Either way the new
 * wall's id is returned, or a translated message when the split is refused.
 */
#include "src/model/wall_split/wall_split.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/wall_pieces.hpp"

namespace dorvek {
namespace {

constexpr double kShortestPiece = 0.05;  // ft from either end
constexpr std::int64_t kCommentsParam = -1010106;
constexpr std::int64_t kMarkParam = -1001203;

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// A double can be finite and still too large for a float: 1e39 passes isfinite as a double but
// becomes infinite once narrowed.
bool float_finite(double v) { return std::isfinite(static_cast<float>(v)); }

MeshBox box_of(const Mesh& mesh) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starts inside out, minimums at +inf and maximums at -inf, so the first vertex sets both. A
  // mesh without vertices returns this inverted box.
  MeshBox box{inf, inf, inf, -inf, -inf, -inf};
  for (std::size_t v = 0; v + 2 < mesh.vertices.size(); v += 3)
    for (std::size_t k = 0; k < 3; ++k) {
      box[k] = std::min(box[k], mesh.vertices[v + k]);
      box[k + 3] = std::max(box[k + 3], mesh.vertices[v + k]);
    }
  return box;
}

// Whether the copy must carry the wall's height: a wall bound to a top level
// follows it, and so does its copy; an unbound one whose height an edit set
// passes that height on.
bool copy_needs_height(const Model& model, const Element& wall) {
  if (wall_top_level_id(wall)) return false;
  // Only whether some journaled edit set a height matters here; the caller passes on the wall's
  // current height, not the one in the command.
  for (const EditCommand& c : model.journal)
    if (const auto* m = std::get_if<edit::ModifyWall>(&c); m && m->element == wall.id && m->height)
      return true;
  return false;
}

// An authored wall has no record in the document yet: its entry is
// replaced by the shortened wall and an entry of its own is added for the
// piece beyond the point, the piece taking the next authored id and a mark
// of its own. One undo step of its own kind restores the single wall.
std::expected<ElementId, std::string> split_authored_wall(Model& model, const Element& wall,
                                                          const Point3d& at) {
  const auto entry =
      std::find_if(model.custom_elements.begin(), model.custom_elements.end(),
                   [&](const CustomElementEntry& e) { return e.element.id == wall.id; });
  if (entry == model.custom_elements.end()) return refuse("Не найдена исходная геометрия стены.");
  const WallLine line = *wall.wall_line;
  // Read here but only advanced once both pieces are built, so a refusal from make_wall_piece
  // leaves the model as it was. Authored ids count downwards.
  const ElementId piece_id = model.next_custom;
  const WallSplit split{&wall, line.height, line.thickness, piece_id, 0};
  auto shortened = make_wall_piece(split, wall.id, line.start, at);
  if (!shortened) return std::unexpected(std::move(shortened.error()));
  auto piece = make_wall_piece(split, piece_id, at, line.end);
  if (!piece) return std::unexpected(std::move(piece.error()));
  const auto entry_of = [&](WallPiece& p) {
    // Starting from a copy of the old entry carries its other members over to both walls. The box
    // has to be taken before the mesh is moved out.
    CustomElementEntry out = *entry;
    out.box = box_of(p.mesh);
    out.element = std::move(p.element);
    out.mesh = std::move(p.mesh);
    return out;
  };
  // The undo step needs the single wall as it was, so it is copied before the entry is
  // overwritten.
  auto before = std::make_shared<const CustomElementEntry>(*entry);
  CustomElementEntry after = entry_of(*shortened);
  CustomElementEntry added = entry_of(*piece);
  *entry = after;  // before the list grows and moves its entries
  model.custom_elements.push_back(std::move(added));
  --model.next_custom;
  model.history->undo.push_back(UndoStep{history::CustomElementSplit{
      std::move(before), std::make_shared<const CustomElementEntry>(std::move(after)), piece_id}});
  // A new step makes earlier undone ones unusable, so both places that hold them are emptied.
  model.undone.clear();
  model.history->clear_redo();
  model.regenerate_wall_geometry();
  return piece_id;
}

}  // namespace

// Projects the point onto the wall's axis and returns it at the height of the wall's start. For a
// wall from (0, 0) to (10, 0) and the point (4, 1), w is 10, c is 40 / 10 = 4 and the result is
// (4, 0), with 4 and 6 ft left on either side.
std::expected<Point3d, std::string> check_wall_split_point(const Model& model, ElementId id,
                                                           PlanPoint point) {
  const Element* wall = model.element(id);
  if (wall == nullptr || !wall->ifc.starts_with("IFCWALL") || !wall->wall_line)
    return refuse("Выберите прямую стену.");
  const WallLine& line = *wall->wall_line;
  constexpr std::string_view kInside =
      "Укажите точку внутри стены на достаточном расстоянии от её концов.";
  // The split point takes its height from the start, which fits only a level line.
  if (line.start[2] != line.end[2]) return refuse(kInside);
  const double dx = line.end[0] - line.start[0], dy = line.end[1] - line.start[1];
  const double w = std::hypot(dx, dy);
  const double c = ((point[0] - line.start[0]) * dx + (point[1] - line.start[1]) * dy) / w;
  const Point3d s{line.start[0] + dx * c / w, line.start[1] + dy * c / w, line.start[2]};
  // Also catches a wall of no length: w is 0, c becomes NaN and so does s.
  for (double v : {line.end[0], line.end[1], line.end[2], s[0], s[1], s[2], line.start[0],
                   line.start[1], line.start[2], line.height, line.thickness})
    if (!float_finite(v)) return refuse(kInside);
  if (!(c >= kShortestPiece) || !(w - c >= kShortestPiece)) return refuse(kInside);
  return s;
}

std::expected<ElementId, std::string> split_wall(Model& model, ElementId id, PlanPoint point) {
  auto s = check_wall_split_point(model, id, point);
  if (!s) return std::unexpected(std::move(s.error()));
  auto checked = straight_wall_for_edit(model, id);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const Element& wall = **checked;
  if (is_authored_element_id(id)) return split_authored_wall(model, wall, *s);
  const WallLine line = *wall.wall_line;
  // The commands below address the copy by this id before it exists, so it must be the id CopyWall
  // will take: nothing may use up a temporary id in between, and CopyWall stays first in the
  // batch.
  const ElementId copy = model.next_temp;
  std::vector<EditCommand> batch;
  batch.push_back(
      edit::CopyWall{id,
                     {(*s)[0], (*s)[1], (*s)[2]},
                     {line.end[0], line.end[1], line.end[2]},
                     copy_needs_height(model, wall) ? std::optional(line.height) : std::nullopt});
  // The original is shortened to end where the copy begins; its height is left unset, so this
  // command does not change it.
  batch.push_back(edit::ModifyWall{id,
                                   {line.start[0], line.start[1], line.start[2]},
                                   {(*s)[0], (*s)[1], (*s)[2]},
                                   std::nullopt});
  // The comment text goes over to the copy, but the mark is not repeated on it. Values that are
  // not text are skipped.
  for (const auto& [param, value] : wall.params) {
    const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value);
    if (text == nullptr) continue;
    if (param == kCommentsParam) batch.push_back(edit::SetParam{copy, param, text->value});
    if (param == kMarkParam) batch.push_back(edit::SetParam{copy, param, std::string()});
  }
  // Only the copy of a pinned wall needs this command; the pin of the original is not touched.
  if (const quelmar::ElementInfo* info = catalogue_info(model, id);
      info != nullptr && info->pinned.value_or(false))
    batch.push_back(edit::SetPinned{copy, false});
  if (auto applied = model.apply_straight_wall_commands(std::move(batch)); !applied)
    return std::unexpected(std::move(applied.error()));
  return copy;
}

}  // namespace dorvek
