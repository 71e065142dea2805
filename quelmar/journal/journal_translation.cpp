// Turning journal commands into the record edits of the element edit
// operations.

#include <cmath>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/direct_shape/move.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_sheets/sheet_edits.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_constraints/wall_base_level.hpp"
#include "quelmar/wall_constraints/wall_level_context.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/instance_move_edit.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/rename_edit.hpp"
#include "quelmar/writeback/type_change_edit.hpp"

namespace quelmar {
namespace {

// Takes the edits by value so that a temporary or a moved vector gives up its records without
// copying them. Order is kept: the new edits follow those already in the list.
void append(std::vector<RecordEdit>& to, std::vector<RecordEdit> edits) {
  for (RecordEdit& e : edits) to.push_back(std::move(e));
}

// The project's levels, read once per translation for every wall command.
// A file open for the session keeps them for every later translation.
RvtResult<ProjectLevels> open_file_levels(const RvtFile& file) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  // Checked before the datum records are read, so a file without the Level class gets its own
  // message rather than the one for an empty list.
  if (!(*table)->tag_of("Level")) return fail(RvtError::malformed("missing Level schema"));
  auto levels = shared_level_datum_records(file);
  if (!levels) return fail(levels.error());
  // An empty list is an error here, so a loaded result always holds at least one level for the
  // wall commands in translate.
  if ((*levels)->empty())
    return fail(RvtError::malformed("no project level with a readable datum plane"));
  return std::move(*levels);
}

RvtResult<ProjectLevels> project_levels(std::span<const std::uint8_t> bytes) {
  // open_bytes takes ownership of a vector, so the span is copied first and the caller's bytes
  // stay untouched. The file opened here ends with this function; the levels returned must not
  // depend on it.
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!file) return fail(file.error());
  return open_file_levels(*file);
}

// Commands whose edits keep the wall's level constraints: they read the
// project's levels (a moved line may leave its base level).
bool keeps_wall_levels(const EditCommand& command) {
  return command.is_wall_constraint() || command.kind() == EditCommand::kModifyWall ||
         command.kind() == EditCommand::kCopyWall;
}

WallLevelRequest modify_level_request(const JournalPoint& p1, const JournalPoint& p2,
                                      std::optional<double> height) {
  // A height of 0 keeps the stored one, as the curve edit reads it.
  const bool new_height = height && *height > 0;
  // The second field is a 0/1 flag in this mode, while the top constraint request puts a level id
  // there. A height of 3.5 gives 1 and 3.5; an absent, zero or negative height gives 0 and 0. The
  // last field is both endpoints flattened, p1 first.
  return {WallLevelMode::ModifyWall,
          new_height ? 1 : 0,
          new_height ? *height : 0,
          {p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]}};
}

std::vector<RecordEdit> move_edits(std::uint64_t element, const std::string& label,
                                   const InstanceMatrix& matrix, const Point3& translation) {
  InstanceMove move;
  move.matrix = matrix;
  move.translation = translation;
  return element_move_record_edits(element, label, move);
}

// What the translation reads from the project: its levels and the first
// free element id, each asked for once and only by the commands that need it.
struct ProjectFacts {
  // Held as functions, not values, so a journal of only pins or moves never pays for reading
  // levels or finding a free id.
  std::function<RvtResult<ProjectLevels>()> levels;
  std::function<RvtResult<std::int64_t>()> next_free_id;
};

RvtResult<std::vector<RecordEdit>> translate(const EditJournal& journal,
                                             const ProjectFacts& project);

}  // namespace

RvtResult<std::vector<RecordEdit>> EditCommand::record_edits(const EditJournal& journal,
                                                             std::span<const std::uint8_t> bytes) {
  // The lambdas hold a view of the bytes, not a copy. That is enough because translate calls them
  // before it returns and keeps neither.
  return translate(journal, {[bytes] { return project_levels(bytes); },
                             [bytes] { return next_free_element_id_for_bytes(bytes); }});
}

RvtResult<std::vector<RecordEdit>> EditCommand::record_edits(const EditJournal& journal,
                                                             const RvtFile& file) {
  // Both facts come from the file already open, captured by reference, so the bytes are not opened
  // again as the overload above does for levels.
  return translate(journal, {[&file] { return open_file_levels(file); },
                             [&file] { return next_free_element_id(file); }});
}

namespace {

// Works in two passes. The first loads what the commands need and can fail; the second builds the
// edits in journal order and relies on those facts being there.
RvtResult<std::vector<RecordEdit>> translate(const EditJournal& journal,
                                             const ProjectFacts& project) {
  using namespace edit_op;
  std::optional<std::int64_t> next_id;
  ProjectLevels levels;
  for (const EditCommand& command : journal.commands) {
    // Only the level constraints read the project's levels; a wall's new
    // line and height are its own.
    if (keeps_wall_levels(command) && !levels) {
      // Runs for the first wall command that needs levels; once set, the handle stops later
      // commands from loading them again.
      auto loaded = project.levels();
      if (!loaded) return fail(loaded.error());
      levels = std::move(*loaded);
    }
    // The id is read once and then counted up locally, since the project itself does not change
    // during translation. Asking again for a second copy would give the same id.
    if (command.creates_element() && !next_id) {
      auto first = project.next_free_id();
      if (!first) return fail(first.error());
      next_id = *first;
    }
  }
  std::vector<RecordEdit> edits;
  for (const EditCommand& original : journal.commands) {
    const EditCommand command = original;
    const std::int64_t id = command.element();
    // Session ids are not resolved here: -1 would become 2^64-1. The batch replay has already put
    // file ids in their place.
    const auto u = static_cast<std::uint64_t>(id);
    switch (command.kind()) {
      case EditCommand::kSetPinned:
        edits.push_back(set_pinned_record_edit(id, std::get<SetPinned>(command.op).pinned));
        break;
      case EditCommand::kSetParam: {
        const auto& c = std::get<SetParam>(command.op);
        edits.push_back(set_param_record_edit({c.value, u, c.param}));
        break;
      }
      case EditCommand::kMove: {
        const auto& c = std::get<Move>(command.op);
        // The label takes 0 because no element is created; the copy commands pass their new id
        // instead.
        append(edits, move_edits(u, command.label(0), kIdentityMatrix, {c.dx, c.dy, c.dz}));
        break;
      }
      case EditCommand::kRotate:
        append(edits, move_edits(u, command.label(0),
                                 vertical_rotation(std::get<Rotate>(command.op).angle), {0, 0, 0}));
        break;
      case EditCommand::kPlace: {
        const auto& c = std::get<Place>(command.op);
        // Rotation and shift go into one move, so the element gets a single set of edits under one
        // label.
        append(edits,
               move_edits(u, command.label(0), vertical_rotation(c.angle), {c.dx, c.dy, c.dz}));
        break;
      }
      case EditCommand::kChangeType:
        append(edits, change_type_record_edit(u, static_cast<std::uint64_t>(
                                                     std::get<ChangeType>(command.op).new_type)));
        break;
      case EditCommand::kRename:
        edits.push_back(rename_record_edit(u, std::get<Rename>(command.op).name));
        break;
      case EditCommand::kCopy: {
        const auto& c = std::get<Copy>(command.op);
        // Ids are handed out in journal order, which resolve_session_elements counts on when it
        // records first + k. With 5000 free, three copies get 5000, 5001 and 5002. Copy and
        // CopyWall share this counter.
        const std::int64_t new_id = (*next_id)++;
        InstanceMove move;
        move.translation = {c.dx, c.dy, c.dz};
        append(edits, copy_edits_from_move_edits(
                          element_copy_move_record_edits(u, new_id, command.label(new_id), move),
                          new_id, id));
        break;
      }
      case EditCommand::kDelete: append(edits, delete_or_rotate_record_edit(u)); break;
      case EditCommand::kSetWallBaseConstraint: {
        const auto& c = std::get<SetWallBaseConstraint>(command.op);
        append(edits, wall_base_level_edits(id, c.base_level,
                                            {c.p1[0], c.p1[1], c.p1[2], c.p2[0], c.p2[1], c.p2[2]},
                                            levels));
        break;
      }
      case EditCommand::kSetWallBaseOffset: {
        const auto& c = std::get<SetWallBaseOffset>(command.op);
        // The level and value slots hold -1 and 0, so the new base height can reach the edit only
        // through the endpoints.
        append(edits, wall_level_edits(id, command.label(0),
                                       {WallLevelMode::SetBaseElevation,
                                        -1,
                                        0,
                                        {c.p1[0], c.p1[1], c.p1[2], c.p2[0], c.p2[1], c.p2[2]}},
                                       levels));
        break;
      }
      case EditCommand::kSetWallTopConstraint: {
        const auto& c = std::get<SetWallTopConstraint>(command.op);
        // The test is whether a level is present, not its value, so an id of 0 still attaches.
        // Without one the mode is DetachTop with -1 as the level, and the offset is passed either
        // way.
        const WallLevelMode mode =
            c.top_level ? WallLevelMode::AttachTop : WallLevelMode::DetachTop;
        append(edits, wall_level_edits(id, command.label(0),
                                       {mode,
                                        c.top_level.value_or(-1),
                                        c.offset,
                                        {c.p1[0], c.p1[1], c.p1[2], c.p2[0], c.p2[1], c.p2[2]}},
                                       levels));
        break;
      }
      case EditCommand::kModifyWall: {
        const auto& c = std::get<ModifyWall>(command.op);
        auto wall = modify_wall_record_edits(id, command.label(0), c.p1, c.p2, c.height);
        // Adjusts the edits just built in place, so it must run before they are moved into the
        // list. It gets the same line and height as the wall edit, or the two would disagree.
        keep_wall_constraints(wall, levels, modify_level_request(c.p1, c.p2, c.height));
        append(edits, std::move(wall));
        break;
      }
      case EditCommand::kCopyWall: {
        const auto& c = std::get<CopyWall>(command.op);
        const std::int64_t new_id = (*next_id)++;
        // The constraint step is passed as a callback and works on the edits the copy hands it. It
        // captures locals by reference, so it is valid only during this call.
        append(edits, copy_wall_record_edits(id, new_id, command.label(new_id), c.p1, c.p2,
                                             c.height, [&](std::vector<RecordEdit>& wall) {
                                               keep_wall_constraints(
                                                   wall, levels,
                                                   modify_level_request(c.p1, c.p2, c.height));
                                             }));
        break;
      }
      case EditCommand::kSetSheetProperties: {
        const auto& c = std::get<SetSheetProperties>(command.op);
        edits.push_back(sheet_properties_record_edit(id, c.number, c.name, c.drawn_by));
        break;
      }
      case EditCommand::kMoveSheetViewport: {
        const auto& c = std::get<MoveSheetViewport>(command.op);
        append(edits,
               placed_view_move_record_edits(id, c.sheet, c.offset[0], c.offset[1], std::nullopt));
        break;
      }
    }
  }
  // One command may add several edits, so positions in this list do not match positions in the
  // journal.
  return edits;
}

}  // namespace

}  // namespace quelmar
