// What a coordination copy refuses, each with its own text and before
// anything is written: no base for the year, a base of another release, a
// family or damaged file as template, a template holding more than sample
// walls, a model with no triangles; and the targets it will not write to.
// The record-level read-back of a copy: its own bytes pass, and a byte of a
// rewritten partition changed behind valid checksum blocks is refused
// wherever zlib says it changes what its frame inflates to.

#include "src/model/save/coordination_copy.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/builtin_templates/builtin_templates.hpp"
#include "src/model/save/payload_flip_test_support.hpp"
#include "src/model/save/rewritten_partitions.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> corpus_bytes(const char* name) {
  return quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
}

TEST(CoordinationCopy, RefusesWhatItCannotBaseACopyOn) {
  set_current_language(Language::Russian);
  auto empty = Model::new_project("Пусто", 2026);
  ASSERT_TRUE(empty) << empty.error();
  const Model& model = empty->first;
  auto builtin = gunzip_template(*builtin_template_member(2026));
  ASSERT_TRUE(builtin);
  std::vector<std::uint8_t> cut = *builtin;
  cut.resize(cut.size() / 3);
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> base;
    std::uint32_t year;
    std::string text;  // a part of the refusal; empty: any refusal
  };
  const Case cases[] = {
      {"no template for 2023", std::nullopt, 2023, "Выберите RVT-шаблон целевого года."},
      {"a 2026 template for 2023", *builtin, 2023,
       "Для координационной копии требуется шаблон Revit 2023."},
      {"a family", corpus_bytes("2026_BubbleDiagram-Tag-5c79e6ae.rfa"), 2026, ""},
      {"a damaged template", cut, 2026, ""},
      {"a template with doors and rooms", corpus_bytes("2026_02-03_OfficeLayout.rvt"), 2026,
       "В качестве основы выберите пустой RVT или шаблон со стенами-образцами."},
      {"a model without triangles", std::nullopt, 2026,
       "В исходном проекте нет треугольной геометрии."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto copy = write_coordination_copy(model, c.base, c.year);
    ASSERT_FALSE(copy);
    EXPECT_FALSE(copy.error().empty());
    if (!c.text.empty()) {
      EXPECT_NE(copy.error().find(c.text), std::string::npos) << copy.error();
    }
  }
}

TEST(CoordinationCopy, RefusesTargetsThatAreNotANewFileOfItsOwn) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("coordination_copy_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path own = dir / "project.rvt", link = dir / "link.rvt", locked = dir / "locked.rvt";
  std::ofstream(own) << "x";
  std::ofstream(locked) << "x";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  fs::create_symlink(dir / "elsewhere.rvt", link);
  Model model;
  model.path = own;
  struct Case {
    const char* what;
    fs::path target;
    bool refused;
  };
  const Case cases[] = {
      {"the open project's file", own, true},
      {"the same file by another spelling", dir / "." / "project.rvt", true},
      {"a link", link, true},
      {"a read-only file", locked, true},
      {"a new file beside it", dir / "copy.rvt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refusal = coordination_copy_target_refusal(model, c.target);
    EXPECT_EQ(refusal.has_value(), c.refused) << refusal.value_or("");
  }
  EXPECT_NE(coordination_copy_target_refusal(model, own)
                .value_or("")
                .find("Выберите отдельный файл для координационной копии."),
            std::string::npos);
  fs::remove_all(dir);
}

// The smallest corpus project with triangles, copied into the built-in 2026
// project, beside that project as the copy's base (named as the copy names
// it).
struct SmallCopy {
  std::vector<std::uint8_t> copy;
  std::optional<quelmar::RvtFile> written, base;
};

// The smallest corpus project with triangles that a copy takes, opened;
// null when none does.
const Model* smallest_copied_model() {
  static const std::unique_ptr<Model> found = []() -> std::unique_ptr<Model> {
    set_current_language(Language::Russian);
    std::vector<std::pair<std::uintmax_t, fs::path>> sized;
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt") sized.emplace_back(fs::file_size(path), path);
    std::sort(sized.begin(), sized.end());
    for (const auto& [size, path] : sized) {
      auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
      if (!opened) continue;
      const Model& model = opened->first;
      if (std::none_of(model.elements.begin(), model.elements.end(),
                       [](const auto& e) { return !e.second.parts.empty(); }))
        continue;
      if (!write_coordination_copy(model, std::nullopt, 2026)) continue;
      return std::make_unique<Model>(std::move(opened->first));
    }
    return nullptr;
  }();
  return found.get();
}

const std::optional<SmallCopy>& small_copy() {
  static const std::optional<SmallCopy> made = []() -> std::optional<SmallCopy> {
    const Model* model = smallest_copied_model();
    if (model == nullptr) return std::nullopt;
    auto copy = write_coordination_copy(*model, std::nullopt, 2026);
    if (!copy) return std::nullopt;
    auto builtin = gunzip_template(*builtin_template_member(2026));
    if (!builtin) return std::nullopt;
    auto base = Model::create_from_template(std::move(*builtin), model->name);
    if (!base) return std::nullopt;
    SmallCopy out;
    out.copy = std::move(*copy);
    auto written = quelmar::RvtFile::open(quelmar::SharedBytes(out.copy));
    auto template_file = quelmar::RvtFile::open(base->first.source);
    if (!written || !template_file) return std::nullopt;
    out.written.emplace(std::move(*written));
    out.base.emplace(std::move(*template_file));
    return out;
  }();
  return made;
}

// Copies of one project under changing names, into the built-in project
// and into a picked template, one after another: each reopens with the
// project name it was written with, never that of the copy before it.
TEST(CoordinationCopy, EachCopyCarriesTheNameItWasWrittenWith) {
  const Model* source = smallest_copied_model();
  if (source == nullptr) GTEST_SKIP() << "no corpus project with triangles to copy";
  auto picked = gunzip_template(*builtin_template_member(2026));
  ASSERT_TRUE(picked);
  Model model = *source;
  struct Case {
    const char* name;
    bool picked_template;
  };
  const Case cases[] = {{"Корпус А", false}, {"Корпус Б", false}, {"Корпус Б", true},
                        {"Корпус А", false}, {"Корпус А", true},  {"Корпус Б", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.picked_template ? ", picked template" : ""));
    model.name = c.name;
    auto copy = write_coordination_copy(
        model, c.picked_template ? std::optional(*picked) : std::nullopt, 2026);
    ASSERT_TRUE(copy) << copy.error();
    auto reopened = Model::from_rvt_bytes(std::move(*copy), "copy.rvt");
    ASSERT_TRUE(reopened) << reopened.error();
    ASSERT_TRUE(reopened->first.project_info);
    EXPECT_EQ(reopened->first.project_info->name, c.name);
  }
}

// The copy's own bytes pass. Bytes of the frames the copy kept as the base
// had them in the partitions it rewrote, changed in turn behind valid
// checksum blocks, are refused wherever zlib inflates their frame to other
// bytes: every byte of the head and tail of each frame (headers, first and
// last deflate bytes, trailer) and every 241st between. No element the copy
// shows lies in those frames, so the model read again cannot tell; the new
// DirectShapes' records in the frames it rebuilt are held to the bodies
// built for them by the DirectShape commit's own check.
TEST(CoordinationCopy, TheReadBackRefusesAChangedByteOfARewrittenPartition) {
  if (!small_copy()) GTEST_SKIP() << "no corpus project with triangles to copy";
  const SmallCopy& c = *small_copy();
  const std::vector<std::int64_t> no_samples;  // the built-in project has none
  const auto own = check_coordination_copy_records(*c.written, *c.base, no_samples);
  ASSERT_TRUE(own) << own.error();
  const auto streams = rewritten_partition_streams(*c.written, *c.base);
  ASSERT_TRUE(streams && !streams->empty());
  int kept = 0, rebuilt = 0, changing = 0;
  for (const std::string& name : *streams) {
    SCOPED_TRACE(name);
    const auto stream = test::flip_stream(*c.written, name);
    const auto old = test::flip_stream(*c.base, name);
    ASSERT_TRUE(stream && old);
    const auto new_frames = test::rebuilt_frames(*stream, *old);
    for (const quelmar::PartitionFrame& frame : stream->index.frames) {
      const bool is_new = std::any_of(new_frames.begin(), new_frames.end(), [&](const auto& f) {
        return f.header_offset == frame.header_offset;
      });
      ++(is_new ? rebuilt : kept);
      if (is_new) continue;
      const std::uint64_t begin = frame.header_offset;
      const std::uint64_t end = frame.member_offset + frame.stored_len;
      constexpr std::uint64_t kEdge = 12, kStride = 241;
      for (std::uint64_t at = begin; at < end;
           at += at < begin + kEdge || at + kEdge >= end ? 1 : kStride) {
        if (test::flip_effect(*stream, at) != test::FlipEffect::ChangesRecords) continue;
        ++changing;
        auto bytes = test::with_payload_byte_flipped(*c.written, *stream, at);
        ASSERT_TRUE(bytes) << "byte " << at;
        auto file = quelmar::RvtFile::open(quelmar::SharedBytes(std::move(*bytes)));
        if (!file) continue;  // the document itself does not open
        const auto checked = check_coordination_copy_records(*file, *c.base, no_samples);
        EXPECT_FALSE(checked) << "byte " << at << " of a kept frame passed";
      }
    }
  }
  std::printf("%d kept and %d rebuilt frames, %d changed bytes tried\n", kept, rebuilt, changing);
  EXPECT_GT(kept, 0) << "no rewritten partition kept a frame of the base";
  EXPECT_GT(rebuilt, 0);
  EXPECT_GT(changing, 0);
}

}  // namespace
}  // namespace dorvek
