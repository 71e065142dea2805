// The GOST annotations saved with a real project: one of each of the ten
// kinds added as one undo step, saved natively, and read back twice: by the
// editor's own reader, and by Python's json from the section olefile finds
// in the written file, while every Revit stream stays byte for byte.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The ten lists' lengths in the section, as Python's json reads the stream
// olefile finds.
constexpr const char* kSectionLengths = R"PY(
import json, sys, olefile
with olefile.OleFileIO(sys.argv[1]) as ole:
    doc = json.loads(ole.openstream('DORVEK.ProjectData').read().decode('utf-8'))
gost = doc['gost']
names = ['spot_elevations', 'spot_slopes', 'filled_regions', 'revision_clouds', 'live_tags',
         'leader_texts', 'insulations', 'north_arrows', 'callouts', 'room_separators']
print(' '.join(str(len(gost.get(n, []))) for n in names) + ' ' + gost['leader_texts'][0]['text'])
)PY";

// Writes the script beside the given file, runs it, and returns what it printed, stdout and stderr
// together. A non-zero exit puts "python failed: " in front, so the caller's string comparison
// fails and shows Python's own traceback. The script and its output stay in the file's folder, so
// callers pass a file in a temporary one.
std::string python_section_lengths(const fs::path& file) {
  const fs::path script = file.parent_path() / "lengths.py";
  // The length comes from strlen, so the literal's terminating zero is not written into the
  // script.
  quelmar::testing::write_file(
      script,
      std::vector<std::uint8_t>(kSectionLengths, kSectionLengths + std::strlen(kSectionLengths)));
  const fs::path out = file.parent_path() / "lengths.txt";
  // The quotes keep a path with spaces as one shell argument. The redirection of stderr has to
  // come after that of stdout, or error text would miss the output file.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                              "' > '" + out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out);
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return status == 0 ? printed : "python failed: " + printed;
}

TEST(GostAnnotationsSaveCorpus, TenKindsSavedWithTheProjectAndNothingElseChanged) {
  set_current_language(Language::Russian);
  std::string name;
  // Takes the first project whose name starts with a year from 2019 to 2026. Comparing as text
  // works because the prefixes are four characters long: "2021_LittleHouse.rvt" gives "2021",
  // which sorts between the bounds.
  for (const std::string& candidate : quelmar::corpus::corpus_files())
    if (candidate.ends_with(".rvt") && candidate.substr(0, 4) >= "2019" &&
        candidate.substr(0, 4) <= "2026") {
      name = candidate;
      break;
    }
  if (name.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<std::uint8_t> original =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  quelmar::testing::TempFolder folder("gost-save");
  // The model's path names this copy in the temporary folder, not the corpus file itself.
  const fs::path copy = folder.path / name;
  quelmar::testing::write_file(copy, original);
  auto opened = Model::from_rvt_bytes(original, copy.string());
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  m.path = copy;
  // The project may already hold annotations, so everything below is checked against this snapshot
  // and not against empty lists.
  const GostAnnotations before = m.gost;

  // The mark is taken before the first addition and committed after the last. The ten additions
  // between them become one step, which a single undo takes back whole and a single redo restores.
  const AnnotationMark mark = m.annotation_mark();
  // Cyrillic, guillemets, straight quotes and a line break in one string: JSON has to escape the
  // last two, and the rest takes more than one byte a character in UTF-8.
  const std::string text = "Примечание «ГОСТ» с кавычками \"и\" переносом\nстроки";
  GostAnnotations& g = m.gost;
  g.spot_elevations.push_back({0, {1, 2}, 3.5, text});
  g.spot_slopes.push_back({0, {0, 0}, {1000, 0}, 2.5});
  g.filled_regions.push_back({0, {0, 0}, {500, 500}, FillPattern::Solid, {1, 2, 3, 4}});
  g.revision_clouds.push_back({0, {0, 0}, {900, 300}, text});
  // The tag needs a real target, so it names the first element of the model; the chosen project
  // must hold at least one.
  g.live_tags.push_back({0,
                         m.elements.begin()->first,
                         {10, 10},
                         {400, 300},
                         TagFrame::Hexagon,
                         AnnotationPoint{10, 10}});
  g.leader_texts.push_back({0, {5, 5}, {600, 600}, text});
  g.insulations.push_back({0, {0, 0}, {3000, 0}, 100});
  g.north_arrows.push_back({0, {7, 7}, 15});
  g.callouts.push_back({3, 0, text, {0, 0}, {2000, 2000}});
  g.room_separators.push_back({0, {0, 0}, {0, 4000}});
  const GostAnnotations added = m.gost;
  m.commit_annotation_step(mark);
  m.undo();
  EXPECT_EQ(m.gost, before);
  m.redo();
  // This one is an ASSERT because the save below writes the state after the redo; with a wrong
  // state the later comparisons would mean nothing.
  ASSERT_EQ(m.gost, added);

  auto saved = save_native(m);
  ASSERT_TRUE(saved) << saved.error();
  const std::vector<std::uint8_t> written(saved->bytes.span().begin(), saved->bytes.span().end());
  // Reopened from the bytes in memory. The comparison covers the content of the annotations, while
  // the Python check further down sees only list lengths and one text.
  auto reopened = Model::from_rvt_bytes(written, name);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(reopened->first.gost, added);

  const fs::path file = folder.path / "saved.rvt";
  quelmar::testing::write_file(file, written);
  // The script prints the text of the first leader text. That is the added one only when the
  // project had none before; otherwise the project's own comes first, and its text is expected
  // instead.
  const std::size_t extra = before.leader_texts.size();
  // The numbers must stand in the order of the script's list of names. A project without
  // annotations gives ten times "1", then the text; the last line break is the one Python's print
  // adds.
  EXPECT_EQ(python_section_lengths(file),
            fmt::format("{0} {1} {2} {3} {4} {5} {6} {7} {8} {9} {10}\n",
                        before.spot_elevations.size() + 1, before.spot_slopes.size() + 1,
                        before.filled_regions.size() + 1, before.revision_clouds.size() + 1,
                        before.live_tags.size() + 1, extra + 1, before.insulations.size() + 1,
                        before.north_arrows.size() + 1, before.callouts.size() + 1,
                        before.room_separators.size() + 1,
                        extra == 0 ? text : before.leader_texts[0].text));
  // The comparison reports its own trouble through this string, so an empty list of changed
  // streams counts only when the string is empty too.
  std::string failure;
  const auto changed =
      quelmar::testing::changed_streams(original, written, "gost-" + name, failure);
  EXPECT_TRUE(failure.empty()) << failure;
  for (const std::string& stream : changed)
    EXPECT_TRUE(stream.starts_with("DORVEK.")) << name << ": " << stream << " changed";
}

// A tag on a wall drawn in the session follows the wall the file writes:
// after reopening it names the written wall, which lies where it was drawn,
// and a tag on a document element keeps its id.
TEST(GostAnnotationsSaveCorpus, ATagOnADrawnWallNamesTheWrittenWallAfterReopening) {
  set_current_language(Language::Russian);
  // Projects that cannot be opened or do not suit are passed over. The first one that takes a wall
  // is checked in full and ends the test; the skip at the end is reached only when none does.
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt") || name.substr(0, 4) < "2019" || name.substr(0, 4) > "2026")
      continue;
    const std::vector<std::uint8_t> original =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    auto opened = Model::from_rvt_bytes(original, name);
    if (!opened) continue;
    Model& m = opened->first;
    // Holds an index into the levels, not an id: the tags below take the index, while the wall is
    // created with the id found at it. Levels with a negative id are passed over.
    std::optional<std::size_t> level;
    for (std::size_t i = 0; i < m.levels.size() && !level; ++i)
      if (m.levels[i].id >= 0) level = i;
    if (!level || m.elements.empty() || m.elements.begin()->first < 0) continue;
    const ElementId document_element = m.elements.begin()->first;
    std::optional<ElementId> wall;
    // A candidate can be refused as a template, so they are tried in turn until one gives a wall.
    for (ElementId sample : m.template_wall_candidates()) {
      auto created = m.create_wall_from_template(sample, m.levels[*level].id,
                                                 {{1000, 1000}, {7000, 1000}}, 3000, false, 0);
      if (created) {
        wall = created->front();
        break;
      }
    }
    if (!wall) continue;
    // The wall has a negative id while it exists only in the session. The check after reopening
    // relies on this: an id of zero or more there shows that the tag was moved to the written
    // wall.
    ASSERT_LT(*wall, 0) << name;
    const std::size_t before = m.gost.live_tags.size();
    // The tag points at the middle of the wall, which runs from x = 1000 to x = 7000 at y = 1000:
    // (1000 + 7000) / 2 = 4000.
    m.gost.live_tags.push_back(
        {*level, *wall, {4000, 1000}, {4400, 1300}, TagFrame::Box, AnnotationPoint{4000, 1000}});
    m.gost.live_tags.push_back(
        {*level, document_element, {0, 0}, {400, 300}, TagFrame::Circle, AnnotationPoint{0, 0}});

    auto saved = save_native(m);
    ASSERT_TRUE(saved) << name << ": " << saved.error();
    // A save can succeed and still list what it left out, so success alone would not show that the
    // wall was written.
    ASSERT_TRUE(saved->unwritable.empty()) << name;
    const std::vector<std::uint8_t> written(saved->bytes.span().begin(), saved->bytes.span().end());
    auto reopened = Model::from_rvt_bytes(written, name);
    ASSERT_TRUE(reopened) << name << ": " << reopened.error();
    const Model& r = reopened->first;
    ASSERT_EQ(r.gost.live_tags.size(), before + 2) << name;
    // The two tags were appended last, so they are expected at the old count and the one after it,
    // in the order they were added.
    const LiveTag& on_wall = r.gost.live_tags[before];
    EXPECT_GE(on_wall.target_id, 0) << name;
    const Element* target = r.element(on_wall.target_id);
    ASSERT_NE(target, nullptr) << name << ": the tag names " << on_wall.target_id;
    ASSERT_TRUE(target->wall_line) << name;
    const WallLine& line = *target->wall_line;
    // The wall line read from the file is in feet and the wall was drawn in millimetres, 304.8 to
    // the foot: 1000 mm is read as about 3.28084. Checking start and end apart also shows that the
    // wall kept its direction.
    EXPECT_NEAR(line.start[0] * 304.8, 1000, 1e-3) << name;
    EXPECT_NEAR(line.end[0] * 304.8, 7000, 1e-3) << name;
    EXPECT_NEAR(line.start[1] * 304.8, 1000, 1e-3) << name;
    EXPECT_EQ(r.gost.live_tags[before + 1].target_id, document_element) << name;
    // The in-memory tag keeps naming the session wall until reopening.
    EXPECT_EQ(m.gost.live_tags[before].target_id, *wall) << name;
    return;
  }
  GTEST_SKIP() << "no corpus project takes a wall copied from a template";
}

}  // namespace
}  // namespace dorvek
