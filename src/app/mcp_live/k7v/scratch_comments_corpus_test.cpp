// Scratch tags on the walls of real Revit 2023 projects: each wall tagged and
// restored on its own, read back through our record decoder and model reader
// and through an independent decode (olefile and zlib), and the restored
// wall record compared with the stored one byte for byte.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/app/mcp_live/k7v/scratch_comments.hpp"
#include "src/json/document.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace av = quelmar::av;

struct Opened {
  quelmar::RvtFile file;
  std::shared_ptr<const quelmar::ClassTable> table;
};

std::optional<Opened> open(const Bytes& bytes) {
  auto file = quelmar::RvtFile::open_bytes(bytes);
  if (!file) return std::nullopt;
  auto table = quelmar::class_table(*file);
  if (!table) return std::nullopt;
  return Opened{std::move(*file), std::move(*table)};
}

Bytes element_body(const Opened& opened, std::int64_t id) {
  auto records = quelmar::stored_element_records(opened.file, id);
  if (!records || !records->contains(quelmar::kElementFrameKind)) return {};
  return records->at(quelmar::kElementFrameKind).body;
}

quelmar::DecodedRecord decode(const Opened& opened, const Bytes& body) {
  return quelmar::decode_record(*opened.table, {}, body, 2, quelmar::load_u16le(body.data()),
                                quelmar::kElementRootIndex);
}

// Whether the wall's record has a text-parameter set, and the text of its
// first Comments entry (none without one).
struct StoredComment {
  bool has_set = false;
  std::optional<std::string> text;
};

std::optional<StoredComment> stored_comment(const Opened& opened, std::int64_t id) {
  const Bytes body = element_body(opened, id);
  if (body.size() < 2) return std::nullopt;
  quelmar::DecodedRecord record = decode(opened, body);
  auto set = text_parameter_set(record);
  if (!set) return std::nullopt;
  StoredComment out;
  out.has_set = set->has_value();
  if (!out.has_set) return out;
  for (const quelmar::ArchiveValue& entry : (*set)->entries->items) {
    const av::Obj* object = entry.get_if<av::Obj>();
    const quelmar::ArchiveValue* param = object ? object->field("m_paramId") : nullptr;
    if (!param || quelmar::element_id_of_value(*param) != kCommentsParameter) continue;
    const quelmar::ArchiveValue* value = object->field("m_value");
    if (value && value->get_if<av::Str>()) out.text = value->get_if<av::Str>()->value;
    break;
  }
  return out;
}

std::vector<std::int64_t> wall_ids(const Model& model) {
  std::vector<std::int64_t> out;
  for (const auto& [id, element] : model.elements)
    if (id >= 0 && element.ifc.starts_with("IFCWALL")) out.push_back(id);
  return out;
}

std::optional<std::string> model_comment(const Bytes& bytes, std::int64_t id) {
  auto opened = Model::from_rvt_bytes(bytes, "tagged.rvt");
  if (!opened) return "unreadable: " + opened.error();
  const Element* element = opened->first.element(id);
  if (!element) return "no element";
  for (const auto& [param, value] : element->params)
    if (param == kCommentsParameter)
      if (const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value))
        return text->value;
  return std::nullopt;
}

// An independent decode of every Comments value in a project: olefile opens
// the container, zlib inflates each gzip member of the partition streams, and
// a Comments value is the parameter id -1010106 (int32) followed by a UTF-16
// text with its length in characters. Prints one JSON object: file → texts.
constexpr const char* kCommentsDecoder = R"py(
import json, olefile, struct, sys, zlib
PARAM = struct.pack('<i', -1010106)
def texts_of(path):
    found = []
    with olefile.OleFileIO(path) as ole:
        for entry in ole.listdir(streams=True, storages=False):
            if entry[0] != 'Partitions':
                continue
            data = ole.openstream(entry).read()
            at = data.find(b'\x1f\x8b\x08')
            while at >= 0:
                # Raw deflate after the 10-byte member header: the members'
                # check words are not all standard CRC-32s.
                inflater = zlib.decompressobj(-zlib.MAX_WBITS)
                try:
                    out = inflater.decompress(data[at + 10:])
                except zlib.error:
                    at = data.find(b'\x1f\x8b\x08', at + 1)
                    continue
                i = out.find(PARAM)
                while i >= 0:
                    n = struct.unpack_from('<I', out, i + 4)[0] if i + 8 <= len(out) else 0
                    raw = out[i + 8:i + 8 + 2 * n]
                    if 0 < n < 4096 and len(raw) == 2 * n:
                        try:
                            found.append(raw.decode('utf-16-le'))
                        except UnicodeDecodeError:
                            pass
                    i = out.find(PARAM, i + 1)
                used = len(data) - at - 10 - len(inflater.unused_data)
                at = data.find(b'\x1f\x8b\x08', at + max(used, 1))
    return sorted(found)
print(json.dumps({p: texts_of(p) for p in sys.argv[1:]}))
)py";

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvek-tags-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// File → its Comments texts as the independent decode sees them; empty when
// python or olefile is missing (the caller skips).
std::map<std::string, std::multiset<std::string>> decode_comments(
    const TempFolder& folder, const std::vector<std::filesystem::path>& files) {
  const auto script = folder.path / "comments.py";
  std::ofstream(script) << kCommentsDecoder;
  std::string command = "/usr/bin/python3 '" + script.string() + "'";
  for (const auto& f : files) command += " '" + f.string() + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65'536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
      output.append(buffer, n);
    if (::pclose(pipe) != 0) return {};
  }
  auto parsed = json::parse<std::map<std::string, std::vector<std::string>>>(output);
  if (!parsed) return {};
  std::map<std::string, std::multiset<std::string>> out;
  for (auto& [file, texts] : *parsed) out[file] = {texts.begin(), texts.end()};
  return out;
}

// Each wall tagged on its own and restored: the tag reads back through our
// decoder, our model reader and the independent decode; the restore gives the
// stored wall record back byte for byte wherever the wall had a text set, and
// otherwise leaves no Comments behind.
TEST(ScratchCommentsCorpus, EveryWallOfTheRevit2023ProjectsIsTaggedAndRestored) {
  struct Project {
    const char* name;
    std::size_t walls;
  };
  for (const Project& project :
       {Project{"2023_02-03_OfficeLayout.rvt", 18}, Project{"2023_unwrapElement.rvt", 8}}) {
    SCOPED_TRACE(project.name);
    const Bytes source =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(project.name));
    if (source.empty()) GTEST_SKIP() << "no corpus";
    auto model = Model::from_rvt_bytes(source, project.name);
    ASSERT_TRUE(model) << model.error();
    const auto walls = wall_ids(model->first);
    ASSERT_EQ(walls.size(), project.walls);
    const auto original = open(source);
    ASSERT_TRUE(original);

    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::vector<std::filesystem::path> files;
    std::map<std::int64_t, std::string> tags;
    std::size_t byte_exact = 0;
    for (const std::int64_t wall : walls) {
      SCOPED_TRACE(wall);
      const std::string tag = "k7v:wall-" + std::to_string(wall);
      tags[wall] = tag;
      const auto before = stored_comment(*original, wall);
      ASSERT_TRUE(before);
      auto tagged = tag_scratch_wall(source, wall, tag);
      ASSERT_TRUE(tagged) << tagged.error();
      EXPECT_EQ(tagged->previous_comment, before->text);
      const auto reopened = open(tagged->bytes);
      ASSERT_TRUE(reopened);
      const auto now = stored_comment(*reopened, wall);
      ASSERT_TRUE(now);
      EXPECT_EQ(now->text, tag);
      if (wall == walls.front()) {
        EXPECT_EQ(model_comment(tagged->bytes, wall), tag);
      }

      std::vector<quelmar::RecordEdit> restore;
      restore.push_back(restore_native_comments_edit(wall, tag, tagged->previous_comment, true));
      auto restored = apply_comment_edits(tagged->bytes, std::move(restore));
      ASSERT_TRUE(restored) << restored.error();
      const auto back = open(*restored);
      ASSERT_TRUE(back);
      if (before->has_set) {
        EXPECT_EQ(element_body(*back, wall), element_body(*original, wall));
        ++byte_exact;
      } else {
        const auto after = stored_comment(*back, wall);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->text, std::nullopt);
      }
      write_bytes(folder.path / ("tagged-" + std::to_string(wall) + ".rvt"), tagged->bytes);
      write_bytes(folder.path / ("restored-" + std::to_string(wall) + ".rvt"), *restored);
      files.push_back(folder.path / ("tagged-" + std::to_string(wall) + ".rvt"));
      files.push_back(folder.path / ("restored-" + std::to_string(wall) + ".rvt"));
    }
    std::printf("%s: %zu walls, %zu restored byte for byte\n", project.name, walls.size(),
                byte_exact);

    const auto decoded = decode_comments(folder, files);
    if (decoded.empty()) {
      ADD_FAILURE() << "the independent decode did not run (python3-olefile)";
      continue;
    }
    // A few members of the partition streams do not inflate on their own
    // with plain zlib, so a tag written into one of them is out of its reach:
    // the tag must be seen at least once per project and never twice, and
    // never after the restore.
    std::size_t seen = 0;
    for (const auto& [wall, tag] : tags) {
      SCOPED_TRACE(wall);
      const auto& tagged =
          decoded.at((folder.path / ("tagged-" + std::to_string(wall) + ".rvt")).string());
      const auto& restored =
          decoded.at((folder.path / ("restored-" + std::to_string(wall) + ".rvt")).string());
      // The commit rewrites whole partition streams, so only the tag itself
      // is compared: once in the tagged project, gone after the restore.
      EXPECT_LE(tagged.count(tag), 1u);
      seen += tagged.count(tag);
      EXPECT_EQ(restored.count(tag), 0u);
    }
    std::printf("%s: the independent decode saw %zu of %zu tags\n", project.name, seen,
                tags.size());
    EXPECT_GT(seen, 0u);
  }
}

// The first wall of the small project that has a text-parameter set, and
// the project with that wall's Comments set to `comment`.
struct PreparedWall {
  Bytes bytes;
  std::int64_t wall = 0;
};

std::optional<PreparedWall> wall_with_comment(const std::string& comment) {
  const Bytes source =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_unwrapElement.rvt"));
  if (source.empty()) return std::nullopt;
  auto model = Model::from_rvt_bytes(source, "2023_unwrapElement.rvt");
  const auto opened = open(source);
  if (!model || !opened) return std::nullopt;
  for (const std::int64_t wall : wall_ids(model->first)) {
    const auto stored = stored_comment(*opened, wall);
    if (!stored || !stored->has_set) continue;
    auto prepared = tag_scratch_wall(source, wall, comment);
    if (!prepared) return std::nullopt;
    return PreparedWall{std::move(prepared->bytes), wall};
  }
  return std::nullopt;
}

template <class T>
std::string error_or(const std::expected<T, std::string>& result, std::string otherwise) {
  return result ? otherwise : result.error();
}

std::expected<Bytes, std::string> restore(const Bytes& bytes, std::int64_t wall,
                                          const std::string& tag,
                                          std::optional<std::string> previous, bool required) {
  std::vector<quelmar::RecordEdit> edits;
  edits.push_back(restore_native_comments_edit(wall, tag, std::move(previous), required));
  return apply_comment_edits(bytes, std::move(edits));
}

TEST(ScratchCommentsCorpus, APreviousCommentComesBackByteForByte) {
  for (const std::string prior : {"Стена наружная — ось А", "k7v:abc"}) {
    SCOPED_TRACE(prior);
    const auto prepared = wall_with_comment(prior);
    if (!prepared) GTEST_SKIP() << "no corpus";
    auto tagged = tag_scratch_wall(prepared->bytes, prepared->wall, "k7v:cut-1");
    ASSERT_TRUE(tagged) << tagged.error();
    EXPECT_EQ(tagged->previous_comment, prior);
    auto restored = restore(tagged->bytes, prepared->wall, "k7v:cut-1", prior, true);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(element_body(*open(*restored), prepared->wall),
              element_body(*open(prepared->bytes), prepared->wall));
  }
}

TEST(ScratchCommentsCorpus, ARestoreThatDoesNotFindItsTagChangesNothing) {
  const auto prepared = wall_with_comment("k7v:abc");
  if (!prepared) GTEST_SKIP() << "no corpus";
  // The same wall with its Comments entry removed altogether.
  const auto bare = restore(prepared->bytes, prepared->wall, "k7v:abc", std::nullopt, true);
  ASSERT_TRUE(bare) << bare.error();
  ASSERT_EQ(stored_comment(*open(*bare), prepared->wall)->text, std::nullopt);

  const std::string refused =
      "Не удалось подготовить параметр стены: [(\"Restore native comments\", ";
  struct Case {
    const char* name;
    const Bytes* project;
    std::string expected_tag;
    bool required;
    std::string expected;  // "" for success without a change
  };
  const std::vector<Case> cases = {
      {"one character off", &prepared->bytes, "k7v:abd", true,
       refused + "\"Неожиданный комментарий стены или проёма.\")]"},
      {"no Comments, required", &*bare, "k7v:abc", true,
       refused + "\"Временная метка отсутствует.\")]"},
      {"no Comments, not required", &*bare, "k7v:abc", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = restore(*c.project, prepared->wall, c.expected_tag, "before", c.required);
    if (c.expected.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(element_body(*open(*result), prepared->wall),
                element_body(*open(*c.project), prepared->wall));
    } else {
      EXPECT_EQ(error_or(result, ""), c.expected);
    }
  }
}

// The edit functions on a real wall record with its parameter list bent into
// shapes a damaged or unknown file could hold.
TEST(ScratchCommentsCorpus, EditsRefuseParameterListsTheyDoNotKnow) {
  const auto prepared = wall_with_comment("Старый текст");
  if (!prepared) GTEST_SKIP() << "no corpus";
  const auto opened = open(prepared->bytes);
  ASSERT_TRUE(opened);
  const quelmar::DecodedRecord stored = decode(*opened, element_body(*opened, prepared->wall));
  ASSERT_TRUE(stored.complete());

  using Bend = std::function<void(av::List&, quelmar::ArchiveValue & list)>;
  auto comments_value = [](av::List& entries) -> quelmar::ArchiveValue* {
    for (auto& e : entries.items) {
      av::Obj* o = e.get_if<av::Obj>();
      if (o && o->field("m_paramId") &&
          quelmar::element_id_of_value(*o->field("m_paramId")) == kCommentsParameter)
        return o->field("m_value");
    }
    return nullptr;
  };
  struct Case {
    const char* name;
    Bend bend;
    std::string tag_result;
    std::string restore_result;
  };
  const std::vector<Case> cases = {
      {"list is no list", [](av::List&, quelmar::ArchiveValue& list) { list = av::Int{4}; },
       "Неизвестная структура текстовых параметров.",
       "Неизвестная структура текстовых параметров."},
      {"Comments value is a number",
       [&](av::List& entries, quelmar::ArchiveValue&) { *comments_value(entries) = av::Int{1}; },
       "Неизвестное значение исходного комментария стены.", "Некорректный тип комментария."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quelmar::DecodedRecord record = stored;
    auto set = text_parameter_set(record);
    ASSERT_TRUE(set && *set);
    quelmar::ArchiveValue& list = *record.objects[(*set)->position].object.field("m_paramSet");
    c.bend(*(*set)->entries, list);
    auto previous = std::make_shared<std::optional<std::string>>();
    quelmar::DecodedRecord for_tag = record;
    EXPECT_EQ(
        error_or(
            scratch_tag_edit(prepared->wall, "k7v:t", previous).edit_fn(*opened->table, for_tag),
            "changed"),
        c.tag_result);
    EXPECT_EQ(
        error_or(restore_native_comments_edit(prepared->wall, "Старый текст", std::nullopt, true)
                     .edit_fn(*opened->table, record),
                 "changed"),
        c.restore_result);
  }

  // Only the first Comments entry is read and changed; a later one stays.
  quelmar::DecodedRecord record = stored;
  auto set = text_parameter_set(record);
  ASSERT_TRUE(set && *set);
  av::List& entries = *(*set)->entries;
  std::size_t first = 0;
  while (comments_value(entries) != entries.items[first].get_if<av::Obj>()->field("m_value"))
    ++first;
  quelmar::ArchiveValue later = entries.items[first];
  later.get_if<av::Obj>()->field("m_value")->get_if<av::Str>()->value = "вторая";
  entries.items.push_back(later);
  auto changed = restore_native_comments_edit(prepared->wall, "Старый текст", "восстановлено", true)
                     .edit_fn(*opened->table, record);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{(*set)->position});
  EXPECT_EQ(comments_value(entries)->get_if<av::Str>()->value, "восстановлено");
  EXPECT_EQ(entries.items.back().get_if<av::Obj>()->field("m_value")->get_if<av::Str>()->value,
            "вторая");
  // Without a previous text the first entry goes and the later one moves up.
  quelmar::DecodedRecord removed = stored;
  auto removed_set = text_parameter_set(removed);
  (*removed_set)->entries->items.push_back(later);
  const std::size_t count = (*removed_set)->entries->items.size();
  ASSERT_TRUE(restore_native_comments_edit(prepared->wall, "Старый текст", std::nullopt, true)
                  .edit_fn(*opened->table, removed));
  EXPECT_EQ((*removed_set)->entries->items.size(), count - 1);
  EXPECT_EQ(comments_value(*(*removed_set)->entries)->get_if<av::Str>()->value, "вторая");
}

}  // namespace
}  // namespace dorvek
