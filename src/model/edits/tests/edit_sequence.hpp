/*
 * Drives a model through a random run of edits and reports the first step that breaks an expected
 * property. The run function rolls a number per turn, which selects undo, redo, a group operation,
 * an authored element or a command from the drawer; the drawer reads the model's current state, so
 * earlier edits shape later ones. Drawer and loop consume one random engine owned by the caller.
 * With checking on, the digest, history heights and revision taken before an attempt are compared
 * after a refusal, and a mismatch ends the run with a text added to the caller's fault list.
 */
#pragma once

// Random edits a user could make on a real project, drawn from the model
// as it stands: moves, turns, renames, parameter values, wall lengths,
// heights and constraints, type changes, deletions, copies, ungrouping and
// group placements, with undo and redo between them. Shared by the corpus
// sweep and the benchmark.

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fmt/format.h"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

// An attempted edit ends as either applied or refused, so those two add up to attempted. Undos and
// redos are counted apart and count calls, including those made when there was nothing to take
// back or apply again.
struct SequenceStats {
  std::size_t attempted = 0, applied = 0, refused = 0, undos = 0, redos = 0;
  SequenceStats& operator+=(const SequenceStats& o) {
    attempted += o.attempted;
    applied += o.applied;
    refused += o.refused;
    undos += o.undos;
    redos += o.redos;
    return *this;
  }
  std::string summary() const {
    return fmt::format("{} edits tried, {} applied, {} refused, {} undos, {} redos", attempted,
                       applied, refused, undos, redos);
  }
};

// Keeps a reference to the engine, which must outlive the drawer, and advances it with each draw.
// The order of the draws is therefore part of the sequence: adding or moving one changes what a
// given seed produces from there on.
class EditDrawer {
 public:
  explicit EditDrawer(std::mt19937& random) : random_(random) {}

  // Sorts pointers to the elements by what they offer, an insert point or a wall line, then draws
  // one of 14 cases. The pointers are good only until the model changes; the returned command
  // carries ids and values instead.
  EditCommand draw(const Model& m) {
    std::vector<const Element*> instances, walls, all;
    for (const auto& [id, e] : m.elements) {
      all.push_back(&e);
      if (e.insert) instances.push_back(&e);
      if (e.wall_line) walls.push_back(&e);
    }
    // A model can lose its last element during a run. Picking from an empty list is not allowed,
    // so a rename of id 0 stands in, and the caller still counts an attempt and moves on.
    if (all.empty()) return edit::Rename{0, "x"};
    const Element& any = *pick(all);
    // Without a fitting element the arbitrary one is used, so a command may name an element of the
    // wrong kind. Such commands exercise the refusals.
    const Element& instance = instances.empty() ? any : *pick(instances);
    const Element& wall = walls.empty() ? any : *pick(walls);
    switch (uniform(0, 13)) {
      case 0: return edit::Move{instance.id, real(-5, 5), real(-5, 5), real(-1, 1)};
      case 1: return edit::Rotate{instance.id, real(-std::numbers::pi, std::numbers::pi)};
      case 2: return edit::Place{instance.id, real(-1, 1), real(-3, 3), real(-3, 3), 0};
      case 3: return edit::Rename{pick_named(m, any), fmt::format("Name {}", uniform(0, 999))};
      // The values assigned, not put in the braces: g++ 12 took the
      // variant moved out of a braced temporary for a string maybe left
      // uninitialised.
      case 4: {
        edit::SetParam set{any.id, -1010106, {}};
        set.value = fmt::format("comment {}", uniform(0, 999));
        return set;
      }
      case 5: {
        edit::SetParam set{any.id, -1001203, {}};
        set.value = std::int64_t{uniform(0, 9)};
        return set;
      }
      case 6: return change_type(m, instance);
      case 7: return edit::Delete{uniform(0, 1) ? instance.id : wall.id};
      case 8: return edit::Copy{instance.id, real(-10, 10), real(-10, 10), 0};
      case 9: return wall_line_edit(wall, /*copy=*/false);
      case 10: return wall_line_edit(wall, /*copy=*/true);
      case 11: return base_constraint(m, wall);
      case 12: return top_constraint(m, wall);
      // Reached only by 13, the upper bound of the draw above; a new case needs that bound raised
      // too.
      default: return edit::SetPinned{any.id, uniform(0, 1) == 1};
    }
  }

  // Both ends are included, while real() leaves out its upper end.
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  double real(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random_);
  }

 private:
  template <class T>
  const T& pick(const std::vector<T>& list) {
    // The list must not be empty: size 0 would ask for a number between 0 and -1, which the
    // distribution does not allow. Callers test for that first.
    return list[static_cast<std::size_t>(uniform(0, static_cast<int>(list.size()) - 1))];
  }

  ElementId pick_named(const Model& m, const Element& any) {
    // One draw in five renames a level instead, when the model has levels.
    if (!m.levels.empty() && uniform(0, 4) == 0) return pick(m.levels).id;
    return any.id;
  }

  EditCommand change_type(const Model& m, const Element& instance) {
    std::vector<ElementId> types;
    // Types are gathered once per placed element, so common ones are likelier: with three
    // instances of one type and one of another, the first is drawn three times in four. The
    // instance's present type is left out.
    if (m.base)
      for (const auto& [id, e] : *m.base)
        if (e.insert && e.type_id && e.type_id != instance.type_id) types.push_back(*e.type_id);
    return edit::ChangeType{instance.id, types.empty() ? ElementId{1} : pick(types)};
  }

  EditCommand wall_line_edit(const Element& wall, bool copy) {
    if (!wall.wall_line) return edit::ModifyWall{wall.id, {}, {}, std::nullopt};
    const WallLine& line = *wall.wall_line;
    const double scale = real(0.5, 1.5);
    // Stretches the wall in plan about its fixed start: from x = 0 to x = 10, a scale of 1.5 puts
    // the end at x = 15. The end takes the start's z, which keeps the line level.
    const Point3d end{line.start[0] + (line.end[0] - line.start[0]) * scale,
                      line.start[1] + (line.end[1] - line.start[1]) * scale, line.start[2]};
    std::optional<double> height;
    if (uniform(0, 1)) height = line.height * real(0.5, 1.5);
    if (!copy) return edit::ModifyWall{wall.id, line.start, end, height};
    // Both ends shift by the same amount, so the copy keeps the direction and the scaled length.
    const double dy = real(-20, 20);
    return edit::CopyWall{wall.id,
                          {line.start[0], line.start[1] + dy, line.start[2]},
                          {end[0], end[1] + dy, end[2]},
                          height};
  }

  EditCommand base_constraint(const Model& m, const Element& wall) {
    auto axis = wall_axis_at_base(m, wall.id);
    const Point3d p1 = axis ? axis->first : Point3d{};
    const Point3d p2 = axis ? axis->second : Point3d{};
    const ElementId level = m.levels.empty() ? 0 : pick(m.levels).id;
    return edit::SetWallBaseConstraint{wall.id, level, p1, p2};
  }

  EditCommand top_constraint(const Model& m, const Element& wall) {
    auto axis = wall_axis_at_base(m, wall.id);
    const Point3d p1 = axis ? axis->first : Point3d{};
    const Point3d p2 = axis ? axis->second : Point3d{};
    // A top without a level is drawn one time in four, and whenever there are no levels to pick
    // from.
    if (m.levels.empty() || uniform(0, 3) == 0)
      return edit::SetWallTopConstraint{wall.id, p1, p2, 0, std::nullopt};
    return edit::SetWallTopConstraint{wall.id, p1, p2, real(-2, 2), pick(m.levels).id};
  }

  std::mt19937& random_;
};

// Compares sizes only; a change that keeps all four sizes has to show in the digest or the
// revision.
struct HistoryHeights {
  std::size_t journal, undone, undo, redo;
  friend bool operator==(const HistoryHeights&, const HistoryHeights&) = default;
};
inline HistoryHeights heights(const Model& m) {
  return {m.journal.size(), m.undone.size(), m.history->undo.size(), m.history->redo.size()};
}

// `edits` commands with undo and redo between them; every refusal is
// checked to leave the model and its history as they were. With `authored`,
// boxes and beams the editor makes join now and then, and are removed.
inline SequenceStats run_edit_sequence(Model& m, std::mt19937& random, std::size_t edits,
                                       std::vector<std::string>& faults, bool check = true,
                                       bool authored = false) {
  SequenceStats stats;
  EditDrawer drawer(random);
  // Only edits count towards the total, undo and redo come on top: a fifth of the rolls go to
  // them, so 1000 edits take about 1250 rolls, some 150 of them undos and 100 redos.
  while (stats.attempted < edits) {
    const int roll = drawer.uniform(0, 99);
    if (roll < 20) {
      if (roll < 12) {
        m.undo();
        ++stats.undos;
      } else {
        m.redo();
        ++stats.redos;
      }
      // Undo and redo of a journalled edit take back or apply again only
      // what it changed: now and then the result is held against the
      // regeneration from the journal.
      if (check && (stats.undos + stats.redos) % 8 == 0) {
        // The regeneration runs on a copy, so the sequence goes on with the model as the edits and
        // undo steps built it.
        Model rebuilt = m;
        rebuilt.regenerate_wall_geometry();
        if (edit_digest(rebuilt) != edit_digest(m)) {
          faults.push_back(
              fmt::format("after {} undos and {} redos the model differs from the "
                          "regeneration of its journal",
                          stats.undos, stats.redos));
          return stats;
        }
      }
      continue;
    }
    ++stats.attempted;
    const std::string before = check ? edit_digest(m) : std::string();
    const HistoryHeights history = heights(m);
    const std::uint64_t revision = m.revision;
    // Now and then a group is dissolved, or placed again from free
    // instances (which rarely fill its slots).
    if (roll < 24 && !m.groups.empty()) {
      // This refers into the model's own list, which the calls below may change, so it is not read
      // after them.
      const quelmar::ModelGroup& group = m.groups[static_cast<std::size_t>(
          drawer.uniform(0, static_cast<int>(m.groups.size()) - 1))];
      const bool ungroup = drawer.uniform(0, 1) == 1;
      std::vector<ElementId> selection;
      // Walks the elements in id order, taking an instance one time in four until the group's
      // member count is reached; it may end with fewer.
      for (const auto& [id, e] : m.elements)
        if (e.insert && selection.size() < group.members.size() && drawer.uniform(0, 3) == 0)
          selection.push_back(id);
      const bool done = ungroup ? m.ungroup(group.id).has_value()
                                : m.create_group_instance(group.id, selection).has_value();
      if (done) {
        ++stats.applied;
        continue;
      }
      ++stats.refused;
      if (check && (edit_digest(m) != before || heights(m) != history || m.revision != revision)) {
        faults.push_back(ungroup ? "a refused ungroup changed the model"
                                 : "a refused group placement changed the model");
        return stats;
      }
      continue;
    }
    if (authored && roll >= 24 && roll < 27) {
      // The conditional yields a temporary copy whose life the reference extends, so it does not
      // point into the element map that the additions change.
      const Element& near = m.elements.empty() ? Element{} : m.elements.begin()->second;
      const PlanPoint at{near.lo[0] * 304.8 + drawer.real(-3000, 3000),
                         near.lo[1] * 304.8 + drawer.real(-3000, 3000)};
      const auto level =
          static_cast<std::size_t>(drawer.uniform(0, static_cast<int>(m.levels.size())));
      const std::array<std::uint8_t, 4> colour{90, 140, 200, 255};
      // Roll 24 adds an element; 25 and 26 remove one, or add when none is there. By parity 24 and
      // 26 give a box and 25 a beam, so a beam comes only while no authored element exists.
      if (roll < 25 || m.custom_elements.empty()) {
        if (roll % 2 == 0)
          (void)m.add_box_element("IFCBUILDINGELEMENTPROXY", "Box", level, at,
                                  {at[0] + drawer.real(0, 2000), at[1] + drawer.real(0, 2000)},
                                  drawer.real(0, 500), drawer.real(100, 3000), colour);
        else
          (void)m.add_linear_element(
              "IFCBEAM", "Beam", level, at, {at[0] + drawer.real(-5000, 5000), at[1]}, 0,
              drawer.real(50, 400), drawer.real(50, 600), drawer.uniform(0, 1) == 1, colour);
        ++stats.applied;
        continue;
      }
      const auto& entry = m.custom_elements[static_cast<std::size_t>(
          drawer.uniform(0, static_cast<int>(m.custom_elements.size()) - 1))];
      if (m.remove_session_element(entry.element.id)) {
        ++stats.applied;
        continue;
      }
      ++stats.refused;
      if (check && (edit_digest(m) != before || heights(m) != history || m.revision != revision)) {
        faults.push_back("a refused removal of an authored element changed the model");
        return stats;
      }
      continue;
    }
    EditCommand command = drawer.draw(m);
    if (m.apply_edit(command)) {
      ++stats.applied;
      continue;
    }
    ++stats.refused;
    if (!check) continue;
    if (edit_digest(m) != before || heights(m) != history || m.revision != revision) {
      // The number is the command's own index, not the case drawn: two cases, for example, both
      // make a SetParam.
      faults.push_back(fmt::format("a refused edit of kind {} changed the model", command.index()));
      return stats;
    }
  }
  return stats;
}

}  // namespace dorvek::test
