#pragma once

// The session the real-file save tests make on a project: a straight
// wall's height and its comments, a level's name, and one element deleted;
// with what the saved file must read back.

#include <optional>
#include <string>

#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

inline constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS

struct SaveSession {
  std::optional<ElementId> wall;
  double height = 0;
  std::optional<ElementId> level;
  std::string level_name;
  std::optional<ElementId> deleted;
  std::string comments = "Сохранено DORVEK";
  std::vector<std::string> refused;  // why an edit of the session was not made

  bool complete() const { return wall && level && deleted; }
};

// Makes the session's edits on `m`; each one that the model refuses is
// noted and left out.
inline SaveSession make_save_session(Model& m) {
  SaveSession s;
  for (const auto& [id, e] : m.elements) {
    if (id < 1 || !e.wall_line || m.pinned.contains(id) || wall_top_level_id(e)) continue;
    if (!straight_wall_for_edit(m, id)) continue;
    const double height = e.wall_line->height + 1.0;
    if (auto done = m.set_wall_height(id, height); !done) {
      s.refused.push_back("height: " + done.error());
      continue;
    }
    if (auto done = m.apply_edit(edit::SetParam{id, kCommentsParam, s.comments}); !done) {
      s.refused.push_back("comments: " + done.error());
      continue;
    }
    s.wall = id;
    s.height = height;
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
  int tried = 0;
  for (auto it = m.elements.rbegin(); it != m.elements.rend() && tried < 8; ++it) {
    const auto& [id, e] = *it;
    if (id < 1 || id == s.wall || !e.insert || e.parts.empty() || m.pinned.contains(id)) continue;
    if (!m.dependent_elements({id})[id].empty() || m.is_group_member(id)) continue;
    ++tried;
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
    if (w == nullptr || !w->wall_line) {
      faults.push_back("the wall is gone");
    } else {
      if (std::abs(w->wall_line->height - s.height) > 1e-4)
        faults.push_back("wall height " + std::to_string(w->wall_line->height) + ", not " +
                         std::to_string(s.height));
      const ParamValue* c = find_param(*w, kCommentsParam);
      if (c == nullptr || !(*c == ParamValue{ParamValue::Text{s.comments}}))
        faults.push_back("wall comments did not read back");
    }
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
