// The edits a user makes on a curtain wall of a real project, each alone on
// a copy of the opened model: its comments, a move, a turn, a copy, a
// deletion, a new axis and a new base offset. Each is either refused with a
// reason when it is asked for (the model then holds no change) or written by
// the native save and read back from the saved bytes as the user made it:
// the comments on the wall, the wall with all its panels and mullions where
// it was moved to, a deleted wall gone with every member. Nothing accepted
// is refused by the save later.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace dorvek {
namespace {

const std::string kText = "DORVEK навесная стена";

enum class Kind { Comments, Move, Rotate, Copy, Delete, ModifyAxis, BaseOffset };
constexpr const char* kKindNames[] = {"comments", "move", "rotate",     "copy",
                                      "delete",   "axis", "base offset"};

EditCommand command_for(Kind kind, const Element& wall) {
  const ElementId id = wall.id;
  edit::Point p1{}, p2{};
  if (wall.wall_line) {
    p1 = {wall.wall_line->start[0], wall.wall_line->start[1], wall.wall_line->start[2]};
    p2 = {wall.wall_line->end[0], wall.wall_line->end[1], wall.wall_line->end[2]};
  }
  switch (kind) {
    case Kind::Comments: return edit::SetParam{id, test::kCommentsParam, kText};
    case Kind::Move: return edit::Move{id, 2.0, 0.0, 0.0};
    case Kind::Rotate: return edit::Rotate{id, 0.5};
    case Kind::Copy: return edit::Copy{id, 0.0, 6.0, 0.0};
    case Kind::Delete: return edit::Delete{id};
    case Kind::ModifyAxis:
      return edit::ModifyWall{id, p1, {p2[0] + 1.0, p2[1], p2[2]}, std::nullopt};
    case Kind::BaseOffset:
      return edit::SetWallBaseOffset{id, {p1[0], p1[1], p1[2] + 0.5}, {p2[0], p2[1], p2[2] + 0.5}};
  }
  return edit::Delete{id};
}

// What differs between the edit and the saved file read back; none when it
// reads back.
std::optional<std::string> read_back_fault(Kind kind, const Model& before, const Model& reread,
                                           ElementId id) {
  const Element& was = *before.element(id);
  const Element* now = reread.element(id);
  const CurtainWallMembers members_before = curtain_wall_members(*before.catalog.geometry);
  const CurtainWallMembers members_now = curtain_wall_members(*reread.catalog.geometry);
  const auto near = [](double a, double b) { return std::abs(a - b) < 1e-4; };
  switch (kind) {
    case Kind::Comments: {
      const ParamValue* c = now ? find_param(*now, test::kCommentsParam) : nullptr;
      if (c && *c == ParamValue{ParamValue::Text{kText}}) return std::nullopt;
      return "the comments did not read back";
    }
    case Kind::Move:
      // The wall's box is its members' meshes: it moves only when they do.
      if (now && near(now->lo[0], was.lo[0] + 2.0) && near(now->hi[0], was.hi[0] + 2.0) &&
          near(now->lo[1], was.lo[1]))
        return std::nullopt;
      return "the curtain wall and its panels are not 2 ft further on";
    case Kind::Rotate:
      if (now && !(near(now->lo[0], was.lo[0]) && near(now->lo[1], was.lo[1]))) return std::nullopt;
      return "the curtain wall and its panels did not turn";
    case Kind::Copy:
      if (members_now.size() == members_before.size() + 1) return std::nullopt;
      return fmt::format("{} curtain walls after the copy, {} before", members_now.size(),
                         members_before.size());
    case Kind::Delete: {
      if (now) return "the deleted curtain wall is still there";
      for (const ElementId member : members_before.at(id))
        if (reread.element(member)) return fmt::format("its member {} is still there", member);
      return std::nullopt;
    }
    case Kind::ModifyAxis:
    case Kind::BaseOffset:
      if (now && now->wall_line && was.wall_line && !(*now->wall_line == *was.wall_line))
        return std::nullopt;
      return "the curtain wall's line is unchanged";
  }
  return std::nullopt;
}

struct Outcome {
  std::string file;
  Kind kind{};
  std::string text;
  std::vector<std::string> faults;
};

Outcome try_kind(const std::string& name, const Model& opened, ElementId wall, Kind kind) {
  Outcome out{name, kind, {}, {}};
  Model m = opened;
  const EditCommand command = command_for(kind, *m.element(wall));
  if (auto done = m.apply_edit(command); !done) {
    if (done.error().empty()) out.faults.push_back("refused without a reason");
    if (!m.journal.empty() || m.revision != opened.revision)
      out.faults.push_back("a refused edit changed the model");
    out.text = fmt::format("#{} refused: {}", wall, done.error());
    return out;
  }
  auto saved = save_native(m);
  if (!saved) {
    out.faults.push_back("accepted, then the save failed: " + saved.error());
    return out;
  }
  if (!saved->unwritable.empty()) {
    out.faults.push_back("accepted, then refused at save: " + saved->unwritable.front().reason);
    return out;
  }
  auto reread = Model::from_rvt_source(saved->bytes, name, false);
  if (!reread) {
    out.faults.push_back("the saved file does not reopen: " + reread.error());
    return out;
  }
  if (auto fault = read_back_fault(kind, opened, reread->first, wall)) out.faults.push_back(*fault);
  out.text = fmt::format("#{} saved and read back", wall);
  return out;
}

TEST(CurtainWallSaveCorpus, EveryCurtainWallEditIsSavedOrRefusedWhenAsked) {
  set_current_language(Language::English);
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::vector<Outcome>> outcomes(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    const std::vector<std::uint8_t> bytes =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(names[i]));
    auto opened = Model::from_rvt_bytes(bytes, names[i]);
    if (!opened || !opened->first.catalog.geometry) return;
    const Model& m = opened->first;
    // The first curtain wall the model holds (a project's curtain walls are alike).
    for (const auto& [wall, members] : curtain_wall_members(*m.catalog.geometry)) {
      if (!m.element(wall)) continue;
      for (std::size_t k = 0; k < std::size(kKindNames); ++k)
        outcomes[i].push_back(try_kind(names[i], m, wall, static_cast<Kind>(k)));
      break;
    }
  });
  std::size_t tried = 0;
  for (const auto& file : outcomes)
    for (const Outcome& o : file) {
      ++tried;
      const char* kind = kKindNames[static_cast<int>(o.kind)];
      std::printf("%s (%s): %s\n", o.file.c_str(), kind, o.text.c_str());
      for (const std::string& fault : o.faults)
        ADD_FAILURE() << o.file << " (" << kind << "): " << fault;
    }
  EXPECT_GT(tried, 0U) << "no project with a curtain wall";
}

}  // namespace
}  // namespace dorvek
