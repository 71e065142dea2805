// A new wall on every real project that holds straight walls, made as an
// agent makes it: the creation tool copies one of the model's walls onto the
// first Revit level, a comment is set on the new wall, the save writes it
// through the lock-guarded write into a copy and the copy is reopened from
// disk by our reader. The new wall reads back on the line and at the height
// asked for, with its comment and joined to no other wall, and olefile sees no stream changed but
// the partitions and the element table. A project none of whose walls can serve is refused at
// creation, with what is missing, and nothing is queued.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/grep_mesh/wall_join_partners.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/model_tools/wall_tool.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kCommentsParam = -1010106;
// Metres in a foot. Wall lines in the model are in feet, while the tool's arguments are in metres.
constexpr double kFoot = 0.3048;

// The partitions match by prefix, since there may be several; the element table must match by its
// whole name.
bool may_change(const std::string& stream) {
  return stream.starts_with("Partitions/") || stream == "Global/ElemTable";
}

// What one project came to. With has_walls false the project is left out of the report and the
// counts. Saved and refused count only while faults is empty, because saved is also set when a
// check on the reopened file has failed.
struct Outcome {
  bool has_walls = false;
  bool saved = false;
  bool refused = false;
  std::string text;
  std::vector<std::string> faults;
};

json::JsonValue wall_arguments(const std::array<double, 2>& start_m,
                               const std::array<double, 2>& end_m, std::size_t level_index) {
  json::JsonObject a;
  a.insert("start_m", json::JsonValue(json::JsonArray{json::JsonValue(start_m[0]),
                                                      json::JsonValue(start_m[1])}));
  a.insert("end_m",
           json::JsonValue(json::JsonArray{json::JsonValue(end_m[0]), json::JsonValue(end_m[1])}));
  a.insert("height_m", json::JsonValue(2.7));
  a.insert("level_index", json::JsonValue(static_cast<std::uint64_t>(level_index)));
  return json::JsonValue(std::move(a));
}

// Takes one project through creation, comment, save, guarded write and reopening. It runs on a
// worker thread and gathers problems in faults instead of asserting, so the test can report them
// afterwards under the project's name. A step that later ones depend on returns early; the checks
// on the finished wall add up, so one run can show several faults.
Outcome create_one(const std::string& name) {
  Outcome r;
  // Kept unchanged to the end, where the saved file's streams are compared with it.
  const std::vector<std::uint8_t> original =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  // The project's stem goes into the folder name because other projects are being written at the
  // same time.
  quelmar::testing::TempFolder folder("newwall-" + fs::path(name).stem().string());
  const fs::path copy = folder.path / name;
  quelmar::testing::write_file(copy, original);
  auto opened = Model::from_rvt_bytes(original, copy.string());
  // A file that does not open returns with has_walls still false, so it counts neither as a
  // project nor as a failure.
  if (!opened) return r;
  Model& m = opened->first;
  m.path = copy;
  // The first level with a positive id is used. Its index goes to the tool, and its id and
  // elevation serve the checks at the end.
  std::optional<std::size_t> level_index;
  for (std::size_t i = 0; i < m.levels.size() && !level_index; ++i)
    if (m.levels[i].id > 0) level_index = i;
  std::optional<WallLine> near;
  for (const auto& [id, e] : m.elements)
    if (id > 0 && e.wall_line && e.ifc.starts_with("IFCWALL")) {
      near = *e.wall_line;
      break;
    }
  if (!near || !level_index) return r;
  r.has_walls = true;

  // Beside the model's first wall, so that the new one stands in the
  // project's own extents.
  const std::array<double, 2> start_m{near->start[0] * kFoot + 1.5, near->start[1] * kFoot - 2.25};
  // The wall runs 4 m in x and 1 m in y, so swapped axes or ends would show when it is read back.
  // A source wall starting at (10, 20) ft gives a start of (4.548, 3.846) m and an end of (8.548,
  // 4.846) m.
  const std::array<double, 2> end_m{start_m[0] + 4.0, start_m[1] + 1.0};
  auto created = mcp_tool_create_wall(m, wall_arguments(start_m, end_m, *level_index));
  // Refusal is a valid result, provided that it gives a reason and leaves the model with nothing
  // to write.
  if (!created) {
    r.refused = true;
    r.text = "refused: " + created.error();
    if (created.error().empty()) r.faults.push_back("refused without a reason");
    if (!has_nothing_to_write(m)) r.faults.push_back("the refused wall left something to write");
    return r;
  }
  const json::JsonValue* ids = created->find("created_ids");
  if (!ids || !ids->as_array() || ids->as_array()->size() != 1 || !(*ids->as_array())[0].as_i64()) {
    r.faults.push_back("the tool names no created wall");
    return r;
  }
  const ElementId new_id = *(*ids->as_array())[0].as_i64();
  // Cyrillic and Latin together, so the comment's way through the file is checked beyond ASCII.
  const std::string comment = "новая стена / new wall";
  json::JsonObject param;
  param.insert("id", json::JsonValue(new_id));
  param.insert("param", json::JsonValue("comments"));
  param.insert("value", json::JsonValue(comment));
  // A comment that cannot be set is no fault. The flag only decides whether the comment is looked
  // for after reopening and mentioned in the report.
  const bool commented = set_element_parameter(m, json::JsonValue(std::move(param))).has_value();

  auto saved = save_native(m);
  if (!saved) {
    r.faults.push_back("the save refused an accepted wall: " + saved.error());
    return r;
  }
  // A save can succeed and still list elements it could not write, so success alone does not prove
  // that the wall is in the bytes.
  if (!saved->unwritable.empty()) {
    r.faults.push_back("the save left the wall unwritten: " + saved->unwritable.front().reason);
    return r;
  }
  // The length and checksum of the model's baseline go along with the new bytes. The copy has not
  // been touched since the original was written to it.
  const auto [length, crc] = m.baseline_file_stamp();
  if (auto done = save_file_with_lock(copy, saved->bytes.span(), length, crc); !done) {
    r.faults.push_back("the lock-guarded write failed: " + done.error());
    return r;
  }
  // Read from disk rather than taken from saved->bytes, so the guarded write is checked as well.
  const std::vector<std::uint8_t> on_disk = quelmar::corpus::read_file_bytes(copy);
  auto reopened = Model::from_rvt_bytes(on_disk, copy.string());
  if (!reopened) {
    r.faults.push_back("the saved file does not reopen: " + reopened.error());
    return r;
  }
  const Model& again = reopened->first;
  std::vector<const Element*> added;
  // The new wall is recognised by an id that the first model's base lacks, not by the id the tool
  // returned. Exactly one such wall must be found.
  for (const auto& [id, e] : again.elements)
    if (!m.base->contains(id) && e.wall_line) added.push_back(&e);
  if (added.size() != 1) {
    r.faults.push_back(fmt::format("{} new walls read back", added.size()));
    return r;
  }
  const WallLine& line = *added.front()->wall_line;
  const double z = m.levels[*level_index].elevation;
  // For plan coordinates, converted to metres, the tolerance is 0.1 mm. The z comparison below
  // uses the same number in feet, as both the line and the level's elevation are in feet.
  const auto off = [](double a, double b) { return std::abs(a - b) > 1e-4; };
  if (off(line.start[0] * kFoot, start_m[0]) || off(line.start[1] * kFoot, start_m[1]) ||
      off(line.end[0] * kFoot, end_m[0]) || off(line.end[1] * kFoot, end_m[1]))
    r.faults.push_back(fmt::format("the wall reads back from ({:.4f}, {:.4f}) to ({:.4f}, {:.4f})",
                                   line.start[0] * kFoot, line.start[1] * kFoot,
                                   line.end[0] * kFoot, line.end[1] * kFoot));
  if (off(line.start[2], z) || std::abs(line.height * kFoot - 2.7) > 1e-4)
    r.faults.push_back(fmt::format("the wall reads back at z {} ft, {} m high (level at {} ft)",
                                   line.start[2], line.height * kFoot, z));
  // Ids are compared across the two models because an index into levels belongs to one model only.
  if (added.front()->level != m.levels[*level_index].id)
    r.faults.push_back("the wall reads back on another level");
  // A copy of a joined wall meets none of its source's neighbours.
  if (auto file = quelmar::RvtFile::open_bytes(on_disk); !file) {
    r.faults.push_back("the saved file does not open: " + file.error().display());
  } else if (auto joins = quelmar::collect_wall_join_partners(*file, {added.front()->id}); !joins) {
    r.faults.push_back("the new wall's joins do not read: " + joins.error().display());
  } else if (const auto it = joins->find(added.front()->id);
             it != joins->end() && !it->second.empty()) {
    r.faults.push_back(fmt::format("the new wall is joined to wall {}", *it->second.begin()));
  }
  if (commented) {
    const ParamValue* value = find_param(*added.front(), kCommentsParam);
    if (value == nullptr || !(*value == ParamValue{ParamValue::Text{comment}}))
      r.faults.push_back("the comment does not read back");
  }

  std::string failure;
  const std::vector<std::string> changed =
      quelmar::testing::changed_streams(original, on_disk, "olefile-newwall-" + name, failure);
  // The comparison's own failure is reported here; without this an empty list of changes could
  // pass for an unchanged file.
  if (!failure.empty()) r.faults.push_back(failure);
  for (const std::string& stream : changed)
    if (!may_change(stream)) r.faults.push_back("stream " + stream + " changed");
  r.saved = true;
  // Only for the printed line; it stays 0 when the tool's answer has no template_id.
  double template_id = 0;
  if (const json::JsonValue* t = created->find("template_id")) t->to_double(template_id);
  r.text = fmt::format("saved{}, template {}, changed: {}", commented ? " with a comment" : "",
                       template_id, fmt::join(changed, ", "));
  return r;
}

TEST(CreateWallCorpus, ANewWallSavesAndReadsBackOrIsRefusedWhenMade) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  // Set once before the parallel loop, so no worker changes the language while others run.
  set_current_language(Language::English);
  // Sized beforehand so that each task writes only its own slot, which needs no lock and keeps the
  // report in the order of the names.
  std::vector<Outcome> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = create_one(names[i]); });
  std::size_t projects = 0, saved = 0, refused = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Outcome& r = results[i];
    if (!r.has_walls) continue;
    ++projects;
    for (const std::string& fault : r.faults) ADD_FAILURE() << names[i] << ": " << fault;
    std::printf("%s: %s\n", names[i].c_str(), r.text.c_str());
    // The bool adds 1 or 0, so a project with any fault is in projects but in neither of the other
    // counts.
    saved += r.saved && r.faults.empty();
    refused += r.refused && r.faults.empty();
  }
  std::printf(
      "new walls: %zu projects with straight walls, %zu saved and read back, %zu refused "
      "when made\n",
      projects, saved, refused);
}

}  // namespace
}  // namespace dorvek::mcp
