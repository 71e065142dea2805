// One edit of each kind the model takes, saved alone on every real project:
// a wall's comments, a type's comments, the project information's client
// name, a level's name, a free instance moved, an element deleted and one
// copied. Whatever the model accepts must be written by the native save
// (the edit-time rules are the save's own: nothing accepted is refused
// later), read back from the saved bytes, and change nothing olefile sees
// but the partitions the edit needs and the element table; BasicFileInfo
// stays byte for byte. Every refusal names its reason when the edit is
// asked for.

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model_params.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"
#include "src/model/save/saved_file_read_back.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kTypeCommentsParam = -1010105;  // ALL_MODEL_TYPE_COMMENTS
constexpr std::int64_t kClientNameParam = -1006319;    // CLIENT_NAME
constexpr int kTries = 24;
const std::string kText = "DORVEK проверка";

enum class Kind { WallParameter, TypeParameter, ProjectInformation, Rename, Move, Delete, Copy };

struct KindInfo {
  Kind kind;
  const char* name;
  // Edits whose records other elements never share: only the partitions
  // holding the edited element's current copy may change.
  bool own_partitions_only;
};

const KindInfo kKinds[] = {
    {Kind::WallParameter, "wall parameter", true},
    {Kind::TypeParameter, "type parameter", true},
    {Kind::ProjectInformation, "project information", true},
    {Kind::Rename, "rename", true},
    {Kind::Move, "move", true},
    {Kind::Delete, "delete", false},
    {Kind::Copy, "copy", true},
};

// The edit made on a copy of the model: the element it was made on, or the
// refusals met trying.
struct Made {
  std::optional<ElementId> element;
  std::optional<Element> before;  // the element as it was (move, copy)
  std::vector<std::string> refused;
};

// The element as the document holds it, before the session's edits.
std::optional<Element> document_element(const Model& m, ElementId id) {
  if (!m.base) return std::nullopt;
  const auto it = m.base->find(id);
  return it == m.base->end() ? std::nullopt : std::optional<Element>(it->second);
}

Made try_each(Model& m, const std::vector<ElementId>& candidates,
              const std::function<EditCommand(ElementId)>& command) {
  Made made;
  int tried = 0;
  for (ElementId id : candidates) {
    if (++tried > kTries) break;
    if (auto done = m.apply_edit(command(id)); !done) {
      made.refused.push_back(done.error());
      continue;
    }
    made.element = id;
    return made;
  }
  return made;
}

Made make_edit(Model& m, Kind kind) {
  std::vector<ElementId> walls, instances, others, types;
  for (const auto& [id, e] : m.elements) {
    if (id < 1 || m.pinned.contains(id)) continue;
    if (e.wall_line) walls.push_back(id);
    if (e.insert) instances.push_back(id);
    if (!e.parts.empty()) others.push_back(id);
    if (e.type_id && *e.type_id > 0 && m.element(*e.type_id) == nullptr &&
        std::find(types.begin(), types.end(), *e.type_id) == types.end())
      types.push_back(*e.type_id);
  }
  switch (kind) {
    case Kind::WallParameter:
      return try_each(m, walls, [](ElementId id) {
        return EditCommand{edit::SetParam{id, test::kCommentsParam, kText}};
      });
    case Kind::TypeParameter:
      return try_each(m, types, [](ElementId id) {
        return EditCommand{edit::SetParam{id, kTypeCommentsParam, kText}};
      });
    case Kind::ProjectInformation: {
      if (!m.project_info) return Made{{}, {}, {"no project information"}};
      return try_each(m, {m.project_info->element_id}, [](ElementId id) {
        return EditCommand{edit::SetParam{id, kClientNameParam, kText}};
      });
    }
    case Kind::Rename: {
      std::vector<ElementId> levels;
      for (const Level& l : m.levels)
        if (l.id >= 1) levels.push_back(l.id);
      return try_each(m, levels, [](ElementId id) {
        return EditCommand{edit::Rename{id, kText + " " + std::to_string(id)}};
      });
    }
    case Kind::Move: {
      Made made = try_each(m, instances, [](ElementId id) {
        return EditCommand{edit::Move{id, 1.0, 0.0, 0.0}};
      });
      if (made.element) made.before = document_element(m, *made.element);
      return made;
    }
    case Kind::Delete: {
      std::vector<ElementId> candidates(instances.rbegin(), instances.rend());
      for (auto it = others.rbegin(); it != others.rend(); ++it) candidates.push_back(*it);
      return try_each(m, candidates, [](ElementId id) { return EditCommand{edit::Delete{id}}; });
    }
    case Kind::Copy: {
      Made made = try_each(m, instances, [](ElementId id) {
        return EditCommand{edit::Copy{id, 3.0, 0.0, 0.0}};
      });
      if (made.element) made.before = document_element(m, *made.element);
      return made;
    }
  }
  return {};
}

// What differs between the edit and the saved file; empty when it reads back.
std::optional<std::string> read_back_fault(const Model& reread, Kind kind, ElementId id,
                                           const Made& made) {
  switch (kind) {
    case Kind::WallParameter: {
      const Element* e = reread.element(id);
      const ParamValue* c = e ? find_param(*e, test::kCommentsParam) : nullptr;
      if (c && *c == ParamValue{ParamValue::Text{kText}}) return std::nullopt;
      return "the wall's comments did not read back";
    }
    case Kind::TypeParameter:
      for (const auto& [param, value] : type_parameter_list(reread, id, false, 0))
        if (param == kTypeCommentsParam && value == ParamValue{ParamValue::Text{kText}})
          return std::nullopt;
      return "the type comments did not read back";
    case Kind::ProjectInformation:
      if (reread.project_info && reread.project_info->client == kText) return std::nullopt;
      return "the client name did not read back";
    case Kind::Rename:
      for (const Level& l : reread.levels)
        if (l.id == id && l.name == kText + " " + std::to_string(id)) return std::nullopt;
      return "the level's name did not read back";
    case Kind::Move: {
      const Element* e = reread.element(id);
      if (!e || !e->insert || !made.before || !made.before->insert) return "the instance is gone";
      const double dx = (*e->insert)[0] - (*made.before->insert)[0];
      if (std::abs(dx - 1.0) < 1e-6 && std::abs((*e->insert)[1] - (*made.before->insert)[1]) < 1e-6)
        return std::nullopt;
      return fmt::format("the instance moved by {} ft, not 1", dx);
    }
    case Kind::Delete:
      if (!reread.elements.contains(id)) return std::nullopt;
      return "the deleted element is still there";
    case Kind::Copy: {
      if (!made.before) return "the source is no document element";
      const Element& source = *made.before;
      for (const auto& [other, e] : reread.elements)
        if (other != id && e.type_id == source.type_id && e.insert && source.insert &&
            std::abs((*e.insert)[0] - (*source.insert)[0] - 3.0) < 1e-6 &&
            std::abs((*e.insert)[1] - (*source.insert)[1]) < 1e-6)
          return std::nullopt;
      return "no copy three feet from its source";
    }
  }
  return std::nullopt;
}

// The partition streams holding the current copy of `id`'s records in the
// original file (the model's own, open over the original bytes: it keeps
// the record locations and copies its saves found).
std::set<std::string> current_partitions(const quelmar::RvtFile* file, ElementId id) {
  std::set<std::string> out;
  if (file == nullptr) return out;
  auto locations = quelmar::record_locations(*file);
  auto live = quelmar::live_copies(*file);
  if (!locations || !live) return out;
  for (std::uint32_t kind :
       {quelmar::kPlainFrameKind, quelmar::kElementFrameKind, quelmar::kGraphicsFrameKind})
    for (const quelmar::RecordLocation& l :
         (*locations)->find(static_cast<std::uint64_t>(id), kind)) {
      const std::string& name = (*locations)->streams[l.stream].name;
      if ((*live)->takes(static_cast<std::uint64_t>(id), kind, name)) out.insert(name);
    }
  return out;
}

struct Outcome {
  std::string file;
  const KindInfo* kind = nullptr;
  std::string text;  // what happened, for the log
  std::vector<std::string> faults;
  bool saved = false;
  bool accepted_then_refused = false;
  // The save's read of its changed records alone was compared with the
  // whole reopened file.
  bool changed_read_compared = false;
};

// Whether two elements of two reads agree, their placed meshes compared by
// their triangles (each read numbers its meshes itself).
bool same_element(const Model& ma, const Element& a, const Model& mb, const Element& b) {
  Element a_unplaced = a, b_unplaced = b;
  a_unplaced.parts.clear();
  b_unplaced.parts.clear();
  if (!(a_unplaced == b_unplaced) || a.parts.size() != b.parts.size()) return false;
  for (std::size_t i = 0; i < a.parts.size(); ++i) {
    const auto& pa = a.parts[i];
    const auto& pb = b.parts[i];
    if (pa.transform != pb.transform) return false;
    const auto& meshes_a = ma.catalog.geometry->meshes;
    const auto& meshes_b = mb.catalog.geometry->meshes;
    if (pa.mesh_index >= meshes_a.size() || pb.mesh_index >= meshes_b.size()) return false;
    const auto& x = meshes_a[pa.mesh_index];
    const auto& y = meshes_b[pb.mesh_index];
    if (x.positions != y.positions || x.indices != y.indices) return false;
  }
  return true;
}

// Where the save's read-back reads the records it changed alone, the model
// it stands for (the opened elements kept, the changed ones read again)
// must be the reopened file's, element for element.
std::optional<std::string> changed_read_fault(const Model& edited, const NativeSave& saved,
                                              const Model& reread, bool& compared) {
  const auto read = changed_records_read(edited, snapshot_pending_edits(edited), saved.bytes);
  if (!read) return std::nullopt;
  compared = true;
  for (const auto& [id, e] : reread.elements) {
    const bool changed = read->changed.contains(id);
    const Model& holder = changed ? read->read : edited;
    const auto& elements = changed ? read->read.elements : *edited.base;
    const auto found = elements.find(id);
    if (found == elements.end())
      return fmt::format("#{} is missing from the {} element", id, changed ? "read" : "kept");
    if (!same_element(holder, found->second, reread, e))
      return fmt::format("#{} differs from the {} element", id, changed ? "read" : "kept");
  }
  for (const auto& [id, e] : *edited.base)
    if (!read->changed.contains(id) && !reread.elements.contains(id))
      return fmt::format("#{} is kept, but gone from the reopened file", id);
  for (const auto& [id, e] : read->read.elements)
    if (!reread.elements.contains(id))
      return fmt::format("#{} is read, but not in the reopened file", id);
  return std::nullopt;
}

Outcome save_one_kind(const std::string& name, const std::vector<std::uint8_t>& original,
                      const quelmar::RvtFile* original_file, const Model& opened,
                      const KindInfo& info) {
  Outcome out{name, &info, {}, {}, false, false, false};
  Model m = opened;
  const Made made = make_edit(m, info.kind);
  for (const std::string& why : made.refused)
    if (why.empty()) out.faults.push_back("an edit was refused without a reason");
  if (!made.element) {
    out.text = made.refused.empty() ? "no candidate" : "refused: " + made.refused.back();
    return out;
  }
  const ElementId id = *made.element;
  auto saved = save_native(m);
  std::string refusal;
  if (!saved)
    refusal = saved.error();
  else if (!saved->unwritable.empty())
    refusal = saved->unwritable.front().label + " — " + saved->unwritable.front().reason;
  if (!refusal.empty()) {
    out.accepted_then_refused = true;
    out.text = fmt::format("#{} accepted, then refused at save: {}", id, refusal);
    return out;
  }
  const std::vector<std::uint8_t> bytes(saved->bytes.span().begin(), saved->bytes.span().end());
  auto reread = Model::from_rvt_source(saved->bytes, name, false);
  if (!reread) {
    out.faults.push_back("the saved file does not reopen: " + reread.error());
    return out;
  }
  if (auto fault = read_back_fault(reread->first, info.kind, id, made))
    out.faults.push_back(*fault);
  if (auto fault = changed_read_fault(m, *saved, reread->first, out.changed_read_compared))
    out.faults.push_back(*fault);

  std::string failure;
  const std::vector<std::string> changed = quelmar::testing::changed_streams(
      original, bytes, fmt::format("kinds-{}-{}", name, static_cast<int>(info.kind)), failure);
  if (!failure.empty()) out.faults.push_back(failure);
  const std::set<std::string> own = current_partitions(original_file, id);
  for (const std::string& stream : changed) {
    if (stream == "Global/ElemTable") continue;
    if (stream.starts_with("Partitions/") && (!info.own_partitions_only || own.contains(stream)))
      continue;
    out.faults.push_back("stream " + stream + " changed");
  }
  out.saved = true;
  out.text = fmt::format("#{} saved; changed: {}", id, fmt::join(changed, ", "));
  return out;
}

bool is_editable_project(const std::string& name) {
  return name.ends_with(".rvt") && name.substr(0, 4) >= "2015" && name.substr(0, 4) <= "2026";
}

TEST(EditKindsSaveCorpus, EveryAcceptedEditIsSavedAndReadsBack) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (is_editable_project(name)) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const std::size_t kinds = std::size(kKinds);
  std::vector<Outcome> outcomes(names.size() * kinds);
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    const std::vector<std::uint8_t> original =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(names[i]));
    auto opened = Model::from_rvt_bytes(original, names[i]);
    // The model's own file where it keeps one: what its saves found there
    // of the original is not found again.
    std::optional<quelmar::RvtResult<quelmar::RvtFile>> opened_here;
    const quelmar::RvtFile* original_file = opened ? opened->first.source_file.get() : nullptr;
    if (original_file == nullptr) {
      opened_here = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(original));
      if (*opened_here) original_file = &**opened_here;
    }
    for (std::size_t k = 0; k < kinds; ++k) {
      if (!opened) {
        outcomes[i * kinds + k] = Outcome{
            names[i], &kKinds[k], "does not open: " + opened.error(), {}, false, false, false};
        continue;
      }
      outcomes[i * kinds + k] =
          save_one_kind(names[i], original, original_file, opened->first, kKinds[k]);
    }
  });
  std::map<std::string, std::size_t> saved, late_refusals, changed_reads;
  for (const Outcome& o : outcomes) {
    for (const std::string& fault : o.faults)
      ADD_FAILURE() << o.file << " (" << o.kind->name << "): " << fault;
    std::printf("%s (%s): %s\n", o.file.c_str(), o.kind->name, o.text.c_str());
    if (o.saved && o.faults.empty()) ++saved[o.kind->name];
    if (o.accepted_then_refused) ++late_refusals[o.kind->name];
    if (o.changed_read_compared) ++changed_reads[o.kind->name];
  }
  for (const KindInfo& k : kKinds)
    std::printf(
        "%s: %zu of %zu projects saved, %zu accepted then refused at save, %zu changed reads "
        "compared with the reopened file\n",
        k.name, saved[k.name], names.size(), late_refusals[k.name], changed_reads[k.name]);
  for (const Outcome& o : outcomes)
    if (o.accepted_then_refused) ADD_FAILURE() << o.file << " (" << o.kind->name << "): " << o.text;
  for (const KindInfo& k : kKinds) EXPECT_GT(saved[k.name], 0u) << k.name << " was saved nowhere";
  // Copies add records, which are never read alone, and the project
  // information is not read from partitions alone; every other kind must
  // have been read so somewhere.
  for (const KindInfo& k : kKinds) {
    if (k.kind == Kind::Copy || k.kind == Kind::ProjectInformation) continue;
    EXPECT_GT(changed_reads[k.name], 0u) << k.name << ": no changed read was compared";
  }
}

}  // namespace
}  // namespace dorvek
