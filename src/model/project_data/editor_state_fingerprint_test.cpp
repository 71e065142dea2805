/*
 * Tests the editor-state fingerprint on a small stand-alone model. The JSON text is checked in
 * parts, its digest is compared with Python's and with a fixed value, and then single edits show
 * what does and does not alter the digest. Most cases start from small_state(), whose project data
 * takes its texts from the current language, so the fixture fixes that language first.
 */
#include "src/model/project_data/editor_state_fingerprint.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_param_store.hpp"
#include "src/model/records/face_dimension.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/level.hpp"

namespace dorvek {
namespace {

// Small records in place of those the editor model will hold (saved views,
// project information, grids, dimensions, notes): the fingerprint writes any
// record through its codec.
struct View {
  std::int64_t id = 0;
  std::string name;
  // When absent this writes a single null, but a present triple of NaNs writes [null,null,null].
  std::optional<std::array<double, 3>> eye;
  friend bool operator==(const View&, const View&) = default;
};
constexpr auto json_record(json::Tag<View>) {
  using json::field;
  // The order of the fields here is the order of the keys in the text, so changing it changes the
  // golden digest.
  return json::record("View", field("id", &View::id), field("name", &View::name),
                      field("eye", &View::eye));
}

// Fills in for project information, grids, both kinds of dimensions and text notes, so those lists
// share one JSON shape here.
struct Note {
  std::uint64_t level = 0;
  std::array<double, 2> at{};
  std::string text;
};
constexpr auto json_record(json::Tag<Note>) {
  using json::field;
  return json::record("Note", field("level", &Note::level), field("at", &Note::at),
                      field("text", &Note::text));
}

// The member names must match those write_editor_state uses, because the template reaches them by
// name. Their order here does not matter: the order in the text comes from that function.
struct TestModel {
  std::optional<std::filesystem::path> path;
  std::string name;
  LengthUnit unit = LengthUnit::Mm;
  bool show_workplane = false;
  std::optional<SavedFile> saved_file;
  std::uint64_t revision = 0;
  std::uint64_t saved_revision = 0;
  std::vector<View> views_3d;
  std::optional<Note> project_info;
  ProModelData pro_data;
  ProjectParamStore project_params;
  GostAnnotations gost;
  std::vector<Level> levels;
  std::vector<Note> grids;
  std::vector<Note> dims;
  std::vector<Note> measured_dims;
  std::vector<FaceDimension> face_dims;
  std::vector<DetailLine> detail_lines;
  std::vector<Note> text_notes;
};

// The state that the golden digest below was computed for.
TestModel small_state() {
  TestModel m;
  m.path = std::filesystem::path("/проекты/дом.rvt");
  m.name = "Дом \"А\"";
  m.unit = LengthUnit::M;
  m.show_workplane = true;
  // The checksum appears in the text as a decimal number: 0xDEADBEEF is 3735928559.
  m.saved_file = SavedFile{123456, 0xDEADBEEF};
  m.revision = 3;
  // Equal to the revision, so the "unsaved" value in the text is false.
  m.saved_revision = 3;
  m.views_3d = {{-1, "3D", std::array<double, 3>{1.0, 2.5, -3.0}}};
  // These defaults are translated when they are built, so the digest holds only while Russian is
  // the current language.
  m.pro_data = ProModelData::defaults();
  m.levels = {{311, "Уровень 1", 0.0}, {-5001, "Рабочий", 9.84}};
  m.detail_lines = {{0, {0.0, 0.0}, {1000.0, 0.5}}};
  m.text_notes = {{1, {10.0, 20.0}, "Примечание"}};
  return m;
}

std::string hex(const EditorFingerprint& digest) {
  std::string out;
  // Two hex digits and the terminating zero that snprintf adds.
  char byte[3];
  for (std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    out += byte;
  }
  return out;
}

// SHA-256 of `text` by python3's hashlib, a digest nobody here wrote.
std::string python_sha256(const std::string& text) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("dorvek_fingerprint_" + std::to_string(::getpid()) + ".json");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before Python opens it.
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  const std::string command =
      "/usr/bin/python3 -c \"import hashlib,sys; "
      "print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\" " +
      file.string();
  std::string out;
  // If the pipe cannot be opened, the result stays empty and the caller's comparison fails.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Switches the interface to Russian for the test and afterwards restores the language that was
// current before, so other tests in the process are not affected.
class Fingerprint : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = current_language();
    set_current_language(Language::Russian);
  }
  void TearDown() override { set_current_language(saved_); }
  Language saved_{};
};

TEST_F(Fingerprint, GoldenDigestOfASmallStateMatchesAnIndependentSha256) {
  const TestModel m = small_state();
  auto text = editor_state_text(m);
  ASSERT_TRUE(text.has_value()) << text.error();
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this prefix.
  EXPECT_EQ(text->rfind(R"j([["/проекты/дом.rvt","Дом \"А\"","M",true,[123456,3735928559],false],)j"
                        R"j([[{"id":-1,"name":"3D","eye":[1.0,2.5,-3.0]}],null],{"filters":)j",
                        0),
            0u)
      << *text;
  EXPECT_NE(text->find(R"j(,[{"level":0,"a":[0.0,0.0],"b":[1000.0,0.5]}],)j"), std::string::npos);
  EXPECT_EQ(text->back(), ']');
  auto digest = fingerprint_editor_state(m);
  ASSERT_TRUE(digest.has_value()) << digest.error();
  // This ties the digest to the text through a separate SHA-256, while the next line pins the text
  // itself: any change in member order, number format or default texts shows up there.
  EXPECT_EQ(hex(*digest), python_sha256(*text));
  EXPECT_EQ(hex(*digest), "f29fde91c5157b13d62184d884748f972c0c95f99582aa888c364eb2f0cb72e2");
}

TEST_F(Fingerprint, EveryCoveredChangeChangesItAndNothingElseDoes) {
  const EditorFingerprint base = fingerprint_editor_state(small_state()).value();
  EXPECT_EQ(fingerprint_editor_state(small_state()).value(), base);

  using Edit = void (*)(TestModel&);
  // One edit for each part of the text. Adding to the revision makes it 4 against a saved 3, which
  // turns the unsaved flag to true; an added empty record turns [] into a list of one; 1e-9 on an
  // elevation checks that numbers are not rounded.
  const std::pair<const char*, Edit> changes[] = {
      {"path", [](TestModel& m) { m.path.reset(); }},
      {"name", [](TestModel& m) { m.name += " "; }},
      {"unit", [](TestModel& m) { m.unit = LengthUnit::Ft; }},
      {"work plane", [](TestModel& m) { m.show_workplane = false; }},
      {"saved file", [](TestModel& m) { m.saved_file->crc32 ^= 1; }},
      {"unsaved changes", [](TestModel& m) { ++m.revision; }},
      {"saved view", [](TestModel& m) { m.views_3d[0].eye.reset(); }},
      {"project information", [](TestModel& m) { m.project_info = Note{}; }},
      {"project data", [](TestModel& m) { m.pro_data.units.decimals = 2; }},
      {"project parameters", [](TestModel& m) { --m.project_params.next_id; }},
      {"GOST annotation", [](TestModel& m) { m.gost.north_arrows.push_back({}); }},
      {"level", [](TestModel& m) { m.levels[1].elevation += 1e-9; }},
      {"level order", [](TestModel& m) { std::swap(m.levels[0], m.levels[1]); }},
      {"grid line", [](TestModel& m) { m.grids.push_back({}); }},
      {"dimension", [](TestModel& m) { m.dims.push_back({}); }},
      {"measurement", [](TestModel& m) { m.measured_dims.push_back({}); }},
      {"face dimension", [](TestModel& m) { m.face_dims.push_back({}); }},
      {"detail line", [](TestModel& m) { m.detail_lines[0].b[1] = 0.25; }},
      {"text note", [](TestModel& m) { m.text_notes[0].text = "x"; }},
  };
  for (const auto& [what, edit] : changes) {
    // A fresh copy for each edit, so a difference can come only from the edit being tried.
    TestModel m = small_state();
    edit(m);
    EXPECT_NE(fingerprint_editor_state(m).value(), base) << what;
  }

  // Outside the fingerprint: the revision counter itself while unsaved.
  TestModel unsaved = small_state();
  // Both 4 and 9 differ from the saved revision 3, so both models write true for unsaved.
  unsaved.revision = 4;
  TestModel more_edits = unsaved;
  more_edits.revision = 9;
  EXPECT_EQ(fingerprint_editor_state(more_edits).value(),
            fingerprint_editor_state(unsaved).value());

  // NaN and infinity both write null; an absent triple differs from NaNs.
  TestModel nan = small_state();
  TestModel inf = small_state();
  TestModel absent = small_state();
  const double q = std::numeric_limits<double>::quiet_NaN();
  nan.views_3d[0].eye = std::array<double, 3>{q, q, q};
  const double i = std::numeric_limits<double>::infinity();
  inf.views_3d[0].eye = std::array<double, 3>{i, -i, q};
  absent.views_3d[0].eye.reset();
  EXPECT_EQ(fingerprint_editor_state(nan).value(), fingerprint_editor_state(inf).value());
  // [null,null,null] against null: the triple's brackets keep the two states apart.
  EXPECT_NE(fingerprint_editor_state(nan).value(), fingerprint_editor_state(absent).value());
}

TEST_F(Fingerprint, StableUnderTheKeyOrderOfMapsAndTheOrderOfInsertion) {
  TestModel a = small_state();
  TestModel b = small_state();
  // The two models get the same entries in opposite order, so equal digests mean insertion order
  // does not reach the text.
  a.pro_data.category_colors["Стены"] = {1, 2, 3};
  a.pro_data.category_colors["Двери"] = {4, 5, 6};
  a.pro_data.sheet_formats[5] = SheetFormat::A1;
  a.pro_data.sheet_formats[-2] = SheetFormat::A4;
  b.pro_data.sheet_formats[-2] = SheetFormat::A4;
  b.pro_data.sheet_formats[5] = SheetFormat::A1;
  b.pro_data.category_colors["Двери"] = {4, 5, 6};
  b.pro_data.category_colors["Стены"] = {1, 2, 3};
  EXPECT_EQ(fingerprint_editor_state(a).value(), fingerprint_editor_state(b).value());
  // The same data read from a text whose keys come in another order.
  auto reordered = read_pro_model_data(
      R"j({"project_info":{"gip":"","date":"2026","status":"Рабочая документация (РД)","address":"",)j"
      R"j("client":"","number":"001-2026","name":"","org":"Проектное бюро"},)j"
      R"j("category_colors":{"Стены":[1,2,3],"Двери":[4,5,6]},"sheet_formats":{"5":"A1","-2":"A4"}})j");
  // The text leaves out filters, global parameters and units. They must come back as the defaults,
  // or the digest could not equal that of the first model.
  ASSERT_TRUE(reordered.has_value()) << reordered.error().display();
  TestModel c = small_state();
  c.pro_data = *reordered;
  EXPECT_EQ(fingerprint_editor_state(c).value(), fingerprint_editor_state(a).value());
}

TEST_F(Fingerprint, AModelWithoutPathOrSaveAndAPathThatIsNotUnicode) {
  TestModel fresh;
  fresh.pro_data = ProModelData::defaults();
  auto text = editor_state_text(fresh);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind(R"j([[null,"","Mm",false,null,false],[[],null],)j", 0), 0u) << *text;
  // After the closing brace of the GOST record come seven empty lists, levels to text notes, and
  // the end of the outer array.
  EXPECT_NE(text->find(R"j(},[],[],[],[],[],[],[]])j"), std::string::npos) << *text;
  EXPECT_TRUE(fingerprint_editor_state(fresh).has_value());

  TestModel bad = small_state();
  // The byte 0xFF never occurs in valid UTF-8. The escape ends at the dot, which is not a hex
  // digit.
  bad.path = std::filesystem::path(std::string("/tmp/\xff.rvt"));
  auto refused = fingerprint_editor_state(bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "Cannot track editor state during preflight: path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace dorvek
