#pragma once

// The session the real-file save tests make on a project: a straight
// wall's height, an element's comments, a level's name, and one element
// deleted;
// with what the saved file must read back.

#include <optional>
#include <string>

#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

inline constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS

struct SaveSession {
  std::optional<ElementId> wall;  // the wall whose height changed
  double height = 0;
  std::optional<ElementId> commented;  // the element whose comments changed
  std::optional<ElementId> level;
  std::string level_name;
  std::optional<ElementId> deleted;
  std::string comments = "Сохранено DORVEK";
  std::vector<std::string> refused;  // why an edit of the session was not made

  bool complete() const { return wall && commented && level && deleted; }
};

// The wall edit of the session: the first wall (of a few tried) that takes
// a height one foot above its own; none when no wall takes it, with each
// refusal noted in `refused`. Walls with an unconnected height first; a
// wall whose top is bound to a level has it detached first, as the palette
// does for a typed height.
struct WallHeightEdit {
  ElementId wall = 0;
  double height = 0;
};
inline std::optional<WallHeightEdit> raise_one_wall(Model& m, std::vector<std::string>& refused) {
  constexpr int kTries = 24;
  int tried = 0;
  std::vector<ElementId> walls;
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [id, e] : m.elements)
      if (id >= 1 && e.wall_line && !m.pinned.contains(id) &&
          wall_top_level_id(e).has_value() == (pass == 1))
        walls.push_back(id);
  for (ElementId id : walls) {
    if (++tried > kTries) break;
    const Element& wall = *m.element(id);
    const double height = wall.wall_line->height + 1.0;
    if (wall_top_level_id(wall)) {
      const WallLine line = *wall.wall_line;
      if (auto done =
              m.apply_edit(edit::SetWallTopConstraint{id, line.start, line.end, 0, std::nullopt});
          !done) {
        refused.push_back("top: " + done.error());
        continue;
      }
    }
    if (auto done = m.set_wall_height(id, height); !done) {
      refused.push_back("height: " + done.error());
      continue;
    }
    return WallHeightEdit{id, height};
  }
  return std::nullopt;
}

// Makes the session's edits on `m`, each on the first element that takes
// it (a few tried); an edit no element takes is left out, with the last
// refusal noted.
inline SaveSession make_save_session(Model& m) {
  SaveSession s;
  constexpr int kTries = 24;
  int tried = 0;
  if (const std::optional<WallHeightEdit> raised = raise_one_wall(m, s.refused)) {
    s.wall = raised->wall;
    s.height = raised->height;
  }
  std::vector<ElementId> others;
  if (s.wall) others.push_back(*s.wall);
  for (const auto& [id, e] : m.elements)
    if (id >= 1 && id != s.wall && !e.parts.empty() && !m.pinned.contains(id)) others.push_back(id);
  tried = 0;
  for (ElementId id : others) {
    if (++tried > kTries) break;
    if (auto done = m.apply_edit(edit::SetParam{id, kCommentsParam, s.comments}); !done) {
      s.refused.push_back("comments: " + done.error());
      continue;
    }
    s.commented = id;
    break;
  }
  for (const Level& level : m.levels) {
    if (level.id < 1) continue;
    s.level_name = level.name + " (DORVEK)";
    if (auto done = m.apply_edit(edit::Rename{level.id, s.level_name}); !done) {
      s.refused.push_back("rename: " + done.error());
      continue;
    }
    s.level = level.id;
    break;
  }
  // Candidates first (a deletion changes the element map): free instances
  // from the end of the map, then anything else.
  std::vector<ElementId> candidates;
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = m.elements.rbegin(); it != m.elements.rend(); ++it) {
      const auto& [id, e] = *it;
      if (id < 1 || id == s.wall || id == s.commented || m.pinned.contains(id)) continue;
      if (e.insert.has_value() != (pass == 0)) continue;
      candidates.push_back(id);
    }
  tried = 0;
  for (ElementId id : candidates) {
    if (++tried > kTries) break;
    if (auto done = m.apply_edit(edit::Delete{id}); !done) {
      s.refused.push_back("delete: " + done.error());
      continue;
    }
    s.deleted = id;
    break;
  }
  return s;
}

// What differs between the session and `reread`; empty when all of it
// reads back.
inline std::vector<std::string> session_faults(const SaveSession& s, const Model& reread) {
  std::vector<std::string> faults;
  if (s.wall) {
    const Element* w = reread.element(*s.wall);
    if (w == nullptr || !w->wall_line)
      faults.push_back("the wall is gone");
    else if (std::abs(w->wall_line->height - s.height) > 1e-4)
      faults.push_back("wall height " + std::to_string(w->wall_line->height) + ", not " +
                       std::to_string(s.height));
  }
  if (s.commented) {
    const Element* e = reread.element(*s.commented);
    const ParamValue* c = e ? find_param(*e, kCommentsParam) : nullptr;
    if (c == nullptr || !(*c == ParamValue{ParamValue::Text{s.comments}}))
      faults.push_back("the comments did not read back");
  }
  if (s.level) {
    bool found = false;
    for (const Level& l : reread.levels)
      if (l.id == *s.level) found = l.name == s.level_name;
    if (!found) faults.push_back("level name did not read back");
  }
  if (s.deleted && reread.elements.contains(*s.deleted))
    faults.push_back("the deleted element is still there");
  return faults;
}

}  // namespace dorvek::test
