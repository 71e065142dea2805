// The three sections written into copies of real projects from 2019 on: each
// reads back equal through our reader, every stream of Revit's own stays
// byte for byte as an independent reader listed it, and olefile (a compound
// file reader nobody here wrote) lists the new streams and every old one
// unchanged. A few files per release by default (three, in name order);
// DORVEK_SECTIONS_FULL_CORPUS=1 takes every file from 2019 on.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/sections/face_dimensions_section.hpp"
#include "src/model/sections/wall_grid_locks_section.hpp"
#include "src/model/sections/working_levels_section.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using quelmar::corpus::sha256_hex;

constexpr std::size_t kFilesPerRelease = 3;

// Picks the corpus files by the first four characters of their names, which must be the release
// year. Which files make up the default sample depends on the order corpus_files returns.
std::vector<std::string> files_in_this_run() {
  // Only the presence of the variable counts, so setting it to 0 or to an empty value also selects
  // the full run.
  const bool full = std::getenv("DORVEK_SECTIONS_FULL_CORPUS") != nullptr;
  std::map<std::string, std::size_t> taken;
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    const std::string release = name.substr(0, 4);
    // Comparing as text gives the numeric order because both sides have four digits.
    if (release < "2019" || release > "2026") continue;
    // The count is compared before it is raised: the first three files of a release see 0, 1 and 2
    // and pass, the fourth sees 3 and is skipped.
    if (!full && taken[release]++ >= kFilesPerRelease) continue;
    out.push_back(name);
  }
  return out;
}

// The names carry Cyrillic letters and quotation marks, so the round trip also covers non-ASCII
// text and JSON escaping.
const std::vector<Level> kLevels{{0, "Уровень 1", 0.0},
                                 {-80000001, "Рабочий уровень", 12.5},
                                 {-80000002, "Кровля \"А\"", 25.75}};

// Differing signs in both number fields and a non-ASCII name make a lost sign or a broken encoding
// visible.
WallGridLocks sample_locks() { return {{7, {311, "A", 1, 150.0}}, {12, {312, "Б-2", -1, -75.5}}}; }

// Uses both witness kinds and sets the owner view and direction, so that losing one of these on
// the way shows up as inequality.
std::vector<FaceDimension> sample_dimensions() {
  FaceDimension d;
  d.id = kFirstFaceDimensionId;
  d.level_id = 311;
  d.owner_view = 44;
  d.witnesses = {Witness{WallSideWitness{7, 1, 0.25, {100.0, 0.0}}},
                 Witness{PointWitness{{1000.0, 250.0}}}};
  d.placement = {500.0, 800.0};
  d.direction = FaceDimensionDirection::Horizontal;
  return {d};
}

// path -> sha256 of every stream of a written file, as olefile reads it.
std::map<std::string, std::string> olefile_streams(const fs::path& file, std::string& failure) {
  // The listing goes through a file beside the input, and the script is written there too. The
  // caller deletes both along with the input.
  const fs::path out = file.string() + ".tsv";
  const std::string script =
      "import hashlib, sys, olefile\n"
      "ole = olefile.OleFileIO(sys.argv[1])\n"
      "with open(sys.argv[2], 'w', encoding='utf-8') as out:\n"
      "    for entry in ole.listdir(streams=True, storages=False):\n"
      "        data = ole.openstream(entry).read()\n"
      "        out.write('/'.join(entry) + '\\t' + hashlib.sha256(data).hexdigest() + '\\n')\n";
  const fs::path script_path = file.string() + ".py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script_path) << script;
  // The paths are wrapped in single quotes for the shell, so they must not contain one themselves.
  const std::string command = "/usr/bin/python3 '" + script_path.string() + "' '" + file.string() +
                              "' '" + out.string() + "' 2>&1";
  std::map<std::string, std::string> streams;
  if (std::system(command.c_str()) != 0) {
    // Reported through the out parameter, with an empty map returned, so the test can tell a
    // reader that did not run from one that listed different streams.
    failure = "olefile could not read the file (is python3-olefile installed?)";
    return streams;
  }
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    streams[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return streams;
}

std::string text_sha(const std::string& text) {
  return sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class SectionsCorpus : public ::testing::TestWithParam<std::string> {};

// Checks the rewritten file in three ways: through the section loaders, through this library's
// stream listing, and through olefile. The last two are held against the same map of expected
// hashes.
TEST_P(SectionsCorpus, EachSectionReadsBackAndEveryRevitStreamStays) {
  const std::string& name = GetParam();
  const quelmar::SharedBytes original(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)));
  ASSERT_FALSE(original.empty());

  // One rebuild for the three, as a save brings them up to date.
  auto levels = plan_working_levels(kLevels, {});
  auto locks = plan_wall_grid_locks(sample_locks(), {});
  auto dims = plan_face_dimensions_section(sample_dimensions(), {});
  // Each plan is a result around an optional change: the outer test rules out an error, the inner
  // one a plan with nothing to write. Both must hold before the double dereference below.
  ASSERT_TRUE(levels && *levels && locks && *locks && dims && *dims);
  const SectionChange changes[] = {**levels, **locks, **dims};
  auto saved = write_sections(original, changes);
  ASSERT_TRUE(saved) << saved.error();
  // A notice would mean the project already had one of these sections in unreadable form, and the
  // expected map below has no .kept stream.
  EXPECT_TRUE(saved->notices.empty());

  auto file = quelmar::RvtFile::open(saved->bytes);
  ASSERT_TRUE(file) << file.error().display();
  const auto read_levels = read_working_levels(*file);
  EXPECT_FALSE(read_levels.problem) << *read_levels.problem;
  EXPECT_EQ(read_levels.levels, working_levels_of(kLevels));
  const auto read_locks = read_wall_grid_locks(*file);
  EXPECT_FALSE(read_locks.read_error) << *read_locks.read_error;
  EXPECT_EQ(read_locks.locks, sample_locks());
  const auto read_dims = load_face_dimensions(*file);
  EXPECT_FALSE(read_dims.problem) << *read_dims.problem;
  EXPECT_EQ(read_dims.dimensions, sample_dimensions());

  // Every stream, as the independent listing has the original, plus ours.
  std::map<std::string, std::string> expected;
  for (const auto& listed : quelmar::corpus::listed_streams(name)) {
    // These hashes come from a listing of the original project, so our own reader is not the judge
    // of what the file held before.
    expected[listed.path] = listed.sha256;
  }
  ASSERT_FALSE(expected.empty());
  expected["DORVEK.Levels"] = text_sha(
      json::to_json(WorkingLevelsDocument{1, working_levels_of(kLevels)}, json::JsonLayout::Compact)
          .value());
  expected["DORVEK.WallGridLocks"] = text_sha(
      json::to_json(WallGridLockDocument{1, sample_locks()}, json::JsonLayout::Compact).value());
  expected["DORVEK.FaceDimensions"] = text_sha(
      json::to_json(FaceDimensionsDocument{1, sample_dimensions()}, json::JsonLayout::Compact)
          .value());

  std::map<std::string, std::string> ours;
  for (const std::string& stream : file->list_streams()) {
    // The file's own size serves as the read limit, as no stream can hold more data than the file
    // around it.
    auto bytes = file->read_stream(stream, file->bytes().size());
    ASSERT_TRUE(bytes) << stream;
    ours[stream] = sha256_hex(*bytes);
  }
  // Comparing whole maps catches missing and added streams as well as altered ones.
  EXPECT_EQ(ours, expected);

  // The process id and the test name keep runs going on at the same time from writing to one path.
  const fs::path written =
      fs::temp_directory_path() / ("dorvek-sections-" + std::to_string(::getpid()) + "-" +
                                   quelmar::corpus::test_name(0, name) + ".rvt");
  {
    // The enclosing block closes the stream, so the data is flushed before olefile opens the file.
    std::ofstream out(written, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file->bytes().data()),
              static_cast<std::streamsize>(file->bytes().size()));
  }
  std::string failure;
  const auto theirs = olefile_streams(written, failure);
  // Expectations rather than assertions from here on, so a mismatch does not skip the cleanup at
  // the end.
  EXPECT_EQ(failure, "");
  EXPECT_EQ(theirs, expected);
  for (const char* suffix : {"", ".py", ".tsv"}) fs::remove(written.string() + suffix);
}

INSTANTIATE_TEST_SUITE_P(Files, SectionsCorpus, ::testing::ValuesIn(files_in_this_run()),
                         [](const auto& info) {
                           return quelmar::corpus::test_name(info.index, info.param);
                         });
// GoogleTest otherwise reports a parameterized suite without parameters as a failure, which would
// happen wherever the corpus offers no matching files.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SectionsCorpus);

}  // namespace
}  // namespace dorvek
