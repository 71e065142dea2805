#include "src/app/plan_tools/transform_tools.hpp"

#include <algorithm>
#include <cmath>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

ToolPoint feet(ToolPoint mm) { return {mm[0] / kMillimetresPerFoot, mm[1] / kMillimetresPerFoot}; }

// An element the document holds (native additions of this session count):
// its walls are changed through the wall commands, not by moving a mesh.
bool is_document_element(const Model& model, std::int64_t id) {
  return !is_authored_element_id(id) && model.elements.contains(id);
}

// Where the element stood as the document placed it: copies are measured
// from there, whatever moves the session made since.
std::optional<std::array<double, 3>> base_insert(const Model& model, std::int64_t id) {
  const Element* source = nullptr;
  if (id >= 0 && model.base) {
    const auto found = model.base->find(id);
    if (found != model.base->end()) source = &found->second;
  } else {
    source = model.element(id);
  }
  if (!source || !source->insert) return std::nullopt;
  return std::array<double, 3>{(*source->insert)[0], (*source->insert)[1], (*source->insert)[2]};
}

// The height a copy of `source` standing in for `element` must carry: the
// element's own when the source wall is of another height.
std::optional<double> copy_height(const Model& model, std::int64_t source, double height) {
  const Element* wall = model.element(source);
  if (wall && wall->wall_line && std::abs(wall->wall_line->height - height) <= 1e-9)
    return std::nullopt;
  return height;
}

// The source of a wall's copy: the wall itself when the document holds it,
// else the model's template wall.
std::optional<std::int64_t> wall_copy_source(const Model& model, std::int64_t id) {
  if (is_document_element(model, id)) return id;
  return model.wall_template;
}

edit::Point with_z(ToolPoint p, double z) { return {p[0], p[1], z}; }
ToolPoint xy(const Point3d& p) { return {p[0], p[1]}; }

// Applies the commands of one pass and folds them into one undo step.
//
// A drafted wall (one the editor rebuilds from its layout of openings) is
// carried whole: the wall, its layout and the leaves of its doors and
// windows move, turn or are copied together. The plain element commands
// would move its mesh alone, which the next regeneration rebuilds where
// the layout still stands, and leave its doors and windows behind. A leaf
// selected with its wall goes with the wall and is not counted again. A
// drafted wall an earlier save wrote is the file's shape, as are its
// doors: it is built again from its layout where the motion takes it.
class Pass {
 public:
  Pass(Model& model, const std::set<std::int64_t>& selection)
      : model_(model), height_(model.history->undo.size()) {
    for (const std::int64_t id : selection) {
      if (!is_authored_element_id(id) && !model.wall_bases.contains(id)) continue;
      auto carried = drafted_wall_and_leaves(model, id);
      if (!carried) continue;
      if (*carried)
        for (std::size_t k = 1; k < (*carried)->size(); ++k) leaves_.insert((**carried)[k]);
      drafted_.emplace(id, std::move(*carried));
    }
    for (const auto& [wall, carried] : drafted_)
      if (carried) leaves_.erase(wall);
  }
  ~Pass() { model_.group_steps_since(height_); }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  void apply(EditCommand command) {
    if (model_.apply_edit(std::move(command)))
      ++count_.done;
    else
      ++count_.skipped;
  }
  void skip() { ++count_.skipped; }
  void skip(std::string reason) {
    ++count_.skipped;
    if (count_.reason.empty()) count_.reason = std::move(reason);
  }
  TransformCount count() const { return count_; }

  // A leaf that goes with its selected wall.
  bool carried_along(std::int64_t id) const { return leaves_.contains(id); }
  // Whether `id` is a drafted wall; if so, `motion` is applied to it and
  // what it carries.
  bool carry(std::int64_t id, const PlanMotion& motion, bool copy) {
    const auto found = drafted_.find(id);
    if (found == drafted_.end()) return false;
    if (!found->second) {
      skip(found->second.error());
    } else if (is_authored_element_id(id)) {
      if (auto placed = place_custom_elements(model_, *found->second, motion, copy))
        ++count_.done;
      else
        skip(std::move(placed.error()));
    } else if (auto placed = place_drafted_wall(model_, id, motion, copy); placed) {
      ++count_.done;
      if (!copy) count_.renewed.insert(count_.renewed.end(), placed->begin(), placed->end());
    } else {
      skip(std::move(placed.error()));
    }
    return true;
  }
  bool is_drafted(std::int64_t id) const { return drafted_.contains(id); }
  // Whether `id` is a drafted wall; if so, it is mirrored with what it
  // carries, and the elements that stand in for the moved ones noted.
  bool mirror(std::int64_t id, ToolPoint a, ToolPoint b, bool copy) {
    const auto found = drafted_.find(id);
    if (found == drafted_.end()) return false;
    if (!found->second) {
      skip(found->second.error());
      return true;
    }
    auto mirrored = mirror_drafted_wall(model_, id, a, b, copy);
    if (!mirrored) {
      skip(std::move(mirrored.error()));
      return true;
    }
    ++count_.done;
    if (!copy) count_.renewed.insert(count_.renewed.end(), mirrored->begin(), mirrored->end());
    return true;
  }

 private:
  Model& model_;
  std::uint64_t height_;
  TransformCount count_;
  std::map<std::int64_t, std::expected<std::vector<ElementId>, std::string>> drafted_;
  std::set<std::int64_t> leaves_;
};

}  // namespace

std::string format_partial_edit_message(std::string_view action, std::size_t done,
                                        std::size_t skipped) {
  if (skipped == 0) return std::string(action) + ": " + std::to_string(done);
  return tr_format(
      "{0}: {1}; не изменено {2} (элементы, принадлежащие хосту или системе, пока правятся "
      "только в Revit)",
      action, done, skipped);
}

std::string format_transform_message(std::string_view action, const TransformCount& count) {
  if (count.skipped == 0 || count.reason.empty())
    return format_partial_edit_message(action, count.done, count.skipped);
  return tr_format("{0}: {1}; не изменено {2}: {3}", action, count.done, count.skipped,
                   count.reason);
}

ToolPoint mirror_point(ToolPoint q, ToolPoint a, ToolPoint b) {
  const double length = std::max(std::hypot(b[0] - a[0], b[1] - a[1]), 1e-12);
  const ToolPoint n{-(b[1] - a[1]) / length, (b[0] - a[0]) / length};
  const double k = 2 * (n[0] * (q[0] - a[0]) + n[1] * (q[1] - a[1]));
  return {q[0] - k * n[0], q[1] - k * n[1]};
}

std::uint64_t clamp_array_count(std::uint64_t count) {
  return std::clamp<std::uint64_t>(count, 2, 50);
}

TransformCount move_selection(Model& model, const std::set<std::int64_t>& selection, ToolPoint from,
                              ToolPoint to) {
  const ToolPoint d = feet({to[0] - from[0], to[1] - from[1]});
  Pass pass(model, selection);
  for (const std::int64_t id : selection) {
    if (pass.carried_along(id)) continue;
    if (model.pinned.contains(id)) {
      pass.skip();
      continue;
    }
    if (pass.carry(id, {{0, 0}, 0, d}, false)) continue;
    const Element* element = model.element(id);
    if (element && element->wall_line && is_document_element(model, id)) {
      const WallLine& line = *element->wall_line;
      pass.apply(edit::ModifyWall{id,
                                  {line.start[0] + d[0], line.start[1] + d[1], line.start[2]},
                                  {line.end[0] + d[0], line.end[1] + d[1], line.end[2]},
                                  std::nullopt});
      continue;
    }
    pass.apply(edit::Move{id, d[0], d[1], 0});
  }
  return pass.count();
}

TransformCount copy_selection(Model& model, const std::set<std::int64_t>& selection, ToolPoint from,
                              ToolPoint to) {
  const ToolPoint d = feet({to[0] - from[0], to[1] - from[1]});
  Pass pass(model, selection);
  for (const std::int64_t id : selection) {
    if (pass.carried_along(id) || pass.carry(id, {{0, 0}, 0, d}, true)) continue;
    const Element* element = model.element(id);
    if (element && element->wall_line && is_document_element(model, id)) {
      const WallLine& line = *element->wall_line;
      pass.apply(edit::CopyWall{id,
                                {line.start[0] + d[0], line.start[1] + d[1], line.start[2]},
                                {line.end[0] + d[0], line.end[1] + d[1], line.end[2]},
                                std::nullopt});
      continue;
    }
    if (is_authored_element_id(id) || model.elements.empty() || (element && element->wall_line)) {
      pass.apply(edit::Copy{id, d[0], d[1], 0});
      continue;
    }
    const auto base = base_insert(model, id);
    if (!element || !element->insert || !base) {
      pass.skip();
      continue;
    }
    const auto& p = *element->insert;
    pass.apply(
        edit::Copy{id, p[0] + d[0] - (*base)[0], p[1] + d[1] - (*base)[1], p[2] - (*base)[2]});
  }
  return pass.count();
}

double rotation_angle(ToolPoint centre, ToolPoint start, ToolPoint end) {
  return std::atan2(end[1] - centre[1], end[0] - centre[0]) -
         std::atan2(start[1] - centre[1], start[0] - centre[0]);
}

TransformCount rotate_selection(Model& model, const std::set<std::int64_t>& selection,
                                ToolPoint centre, double angle, bool copy) {
  const ToolPoint k = feet(centre);
  const double c = std::cos(angle), s = std::sin(angle);
  const auto turn = [&](ToolPoint q) -> ToolPoint {
    return {k[0] + c * (q[0] - k[0]) - s * (q[1] - k[1]),
            k[1] + s * (q[0] - k[0]) + c * (q[1] - k[1])};
  };
  Pass pass(model, selection);
  for (const std::int64_t id : selection) {
    if (pass.carried_along(id)) continue;
    const Element* element = model.element(id);
    if (!copy && model.pinned.contains(id)) {
      pass.skip();
      continue;
    }
    if (pass.carry(id, {k, angle, {0, 0}}, copy)) continue;
    if (element && element->wall_line) {
      const WallLine& line = *element->wall_line;
      const ToolPoint a = turn(xy(line.start)), b = turn(xy(line.end));
      const bool document = is_document_element(model, id);
      if (copy && document) {
        pass.apply(
            edit::CopyWall{id, with_z(a, line.start[2]), with_z(b, line.end[2]), std::nullopt});
      } else if (copy) {
        const ToolPoint m{(line.start[0] + line.end[0]) / 2, (line.start[1] + line.end[1]) / 2};
        const ToolPoint r = turn(m);
        pass.apply(edit::Copy{id, r[0] - m[0], r[1] - m[1], 0});
      } else if (document) {
        pass.apply(
            edit::ModifyWall{id, with_z(a, line.start[2]), with_z(b, line.end[2]), std::nullopt});
      } else if (element->insert) {
        const ToolPoint p{(*element->insert)[0], (*element->insert)[1]};
        const ToolPoint r = turn(p);
        pass.apply(edit::Place{id, angle, r[0] - p[0], r[1] - p[1], 0});
      } else {
        pass.skip();
      }
      continue;
    }
    if (!element || !element->insert) {
      pass.skip();
      continue;
    }
    const auto& ins = *element->insert;
    const ToolPoint r = turn({ins[0], ins[1]});
    if (!copy) {
      pass.apply(edit::Place{id, angle, r[0] - ins[0], r[1] - ins[1], 0});
      continue;
    }
    const auto base = base_insert(model, id);
    if (!base) {
      pass.skip();
      continue;
    }
    pass.apply(edit::Copy{id, r[0] - (*base)[0], r[1] - (*base)[1], ins[2] - (*base)[2]});
  }
  return pass.count();
}

TransformCount mirror_selection(Model& model, const std::set<std::int64_t>& selection,
                                ToolPoint axis_a, ToolPoint axis_b, bool copy) {
  const ToolPoint a = feet(axis_a), b = feet(axis_b);
  Pass pass(model, selection);
  for (const std::int64_t id : selection) {
    if (pass.carried_along(id)) continue;
    const Element* element = model.element(id);
    if (!copy && model.pinned.contains(id)) {
      pass.skip();
      continue;
    }
    // A drafted wall goes over with its openings, its doors opening to the
    // other hand; a plain wall copy in its place would drop them.
    if (pass.mirror(id, a, b, copy)) continue;
    if (element && element->wall_line) {
      const WallLine& line = *element->wall_line;
      const edit::Point p1 = with_z(mirror_point(xy(line.start), a, b), line.start[2]);
      const edit::Point p2 = with_z(mirror_point(xy(line.end), a, b), line.end[2]);
      if (copy) {
        const auto source = wall_copy_source(model, id);
        if (!source) {
          pass.skip();
          continue;
        }
        pass.apply(edit::CopyWall{*source, p1, p2, copy_height(model, *source, line.height)});
      } else if (is_document_element(model, id)) {
        pass.apply(edit::ModifyWall{id, p1, p2, std::nullopt});
      } else {
        pass.skip();
      }
      continue;
    }
    if (!element || !element->insert) {
      pass.skip();
      continue;
    }
    const auto& ins = *element->insert;
    const ToolPoint m = mirror_point({ins[0], ins[1]}, a, b);
    if (!copy) {
      // Moved to the mirrored place, its orientation as it was.
      pass.apply(edit::Move{id, m[0] - ins[0], m[1] - ins[1], 0});
      continue;
    }
    const auto base = base_insert(model, id);
    if (!base) {
      pass.skip();
      continue;
    }
    pass.apply(edit::Copy{id, m[0] - (*base)[0], m[1] - (*base)[1], ins[2] - (*base)[2]});
  }
  return pass.count();
}

TransformCount array_selection(Model& model, const std::set<std::int64_t>& selection,
                               ToolPoint from, ToolPoint to, std::uint64_t count) {
  const std::uint64_t n = clamp_array_count(count);
  const ToolPoint step = feet({to[0] - from[0], to[1] - from[1]});
  Pass pass(model, selection);
  for (const std::int64_t id : selection) {
    if (pass.carried_along(id)) continue;
    if (pass.is_drafted(id)) {
      for (std::uint64_t i = 1; i < n; ++i) {
        const double k = static_cast<double>(i);
        pass.carry(id, {{0, 0}, 0, {k * step[0], k * step[1]}}, true);
      }
      continue;
    }
    const Element* element = model.element(id);
    if (element && element->wall_line) {
      // Copy the line first: each copy may move the element map.
      const WallLine line = *element->wall_line;
      const auto source = wall_copy_source(model, id);
      if (!source) {
        pass.skip();
        continue;
      }
      const std::optional<double> height = copy_height(model, *source, line.height);
      for (std::uint64_t i = 1; i < n; ++i) {
        const double k = static_cast<double>(i);
        pass.apply(edit::CopyWall{
            *source,
            {line.start[0] + k * step[0], line.start[1] + k * step[1], line.start[2]},
            {line.end[0] + k * step[0], line.end[1] + k * step[1], line.end[2]},
            height});
      }
      continue;
    }
    const auto base = base_insert(model, id);
    if (!element || !element->insert || !base) {
      pass.skip();
      continue;
    }
    const std::array<double, 4> ins = *element->insert;
    for (std::uint64_t i = 1; i < n; ++i) {
      const double k = static_cast<double>(i);
      pass.apply(edit::Copy{id, ins[0] - (*base)[0] + k * step[0],
                            ins[1] - (*base)[1] + k * step[1], ins[2] - (*base)[2]});
    }
  }
  return pass.count();
}

}  // namespace dorvek
