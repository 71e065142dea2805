// Revit's own room separation lines of a real project survive a save as
// the file had them: the model reads them and bounds rooms by them, yet a
// save neither rewrites them nor adds them as the editor's separators.
// Each edit is saved natively and opened again; the library's reader finds
// the very lines of the original, Python's json finds no editor separator
// in the section olefile finds, and olefile finds only the streams the edit
// writes changed.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/native_records/room_separation_lines.hpp"
#include "quelmar/visitors/room_areas.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

using quelmar::kMillimetresPerFoot;
constexpr const char* kProject = "2022_RoomsAndExits.rvt";

// The editor's separators in the written section ("none" without a section).
constexpr const char* kSectionSeparators = R"PY(
import json, sys, olefile
with olefile.OleFileIO(sys.argv[1]) as ole:
    if not ole.exists('DORVEK.ProjectData'):
        print('none')
        sys.exit(0)
    doc = json.loads(ole.openstream('DORVEK.ProjectData').read().decode('utf-8'))
print(len(doc.get('gost', {}).get('room_separators', [])))
)PY";

std::string python_section_separators(const fs::path& file) {
  const fs::path script = file.parent_path() / "separators.py";
  quelmar::testing::write_file(
      script, std::vector<std::uint8_t>(kSectionSeparators,
                                        kSectionSeparators + std::strlen(kSectionSeparators)));
  const fs::path out = file.parent_path() / "separators.txt";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                              "' > '" + out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return status == 0 ? printed : "python failed: " + printed;
}

std::vector<quelmar::RoomSeparationLine> file_lines(const std::vector<std::uint8_t>& bytes) {
  auto file = quelmar::RvtFile::open_bytes(bytes);
  if (!file) return {};
  auto lines = quelmar::collect_room_separation_lines(*file);
  return lines ? *lines : std::vector<quelmar::RoomSeparationLine>{};
}

struct Edit {
  const char* what;
  std::function<bool(Model&)> apply;
  // Whether the edit writes into the Revit streams or only the section.
  bool writes_elements;
};

TEST(RoomSeparationLinesSaveCorpus, SavesLeaveTheFilesSeparationLinesAsTheyWere) {
  set_current_language(Language::Russian);
  const fs::path path = quelmar::corpus::corpus_file(kProject);
  if (!fs::exists(path)) GTEST_SKIP() << kProject << " is not in the corpus";
  const std::vector<std::uint8_t> original = quelmar::corpus::read_file_bytes(path);
  const auto lines_before = file_lines(original);
  ASSERT_FALSE(lines_before.empty()) << kProject << " has room separation lines";
  const Edit edits[] = {
      {"a room found at a stored room's point",
       [&](Model& m) {
         auto file = quelmar::RvtFile::open_bytes(original);
         if (!file) return false;
         for (const quelmar::StoredRoom& room : quelmar::collect_stored_rooms(*file).rooms) {
           if (!room.placement.point_ft || !room.area_sq_ft) continue;
           for (std::size_t level = 0; level < m.levels.size(); ++level)
             if (m.levels[level].id == room.placement.level_id) {
               const auto& [x, y] = *room.placement.point_ft;
               if (!m.place_room_at_point(level, {x * kMillimetresPerFoot, y * kMillimetresPerFoot},
                                          "", 3000))
                 return false;
               // The room's two-line label is a note the native save cannot
               // write yet; its undo step goes first, the room stays.
               m.undo();
               return true;
             }
         }
         return false;
       },
       true},
      {"a leader text",
       [](Model& m) {
         const AnnotationMark mark = m.annotation_mark();
         m.gost.leader_texts.push_back({0, {0, 0}, {1000, 1000}, "Выноска"});
         m.commit_annotation_step(mark);
         return true;
       },
       false},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    quelmar::testing::TempFolder folder("room-separation-save");
    const fs::path copy = folder.path / kProject;
    quelmar::testing::write_file(copy, original);
    auto opened = Model::from_rvt_bytes(original, copy.string());
    ASSERT_TRUE(opened) << opened.error();
    Model& m = opened->first;
    m.path = copy;
    const std::vector<DetailLine> read = m.native_room_separators;
    ASSERT_EQ(read.size(), lines_before.size());
    ASSERT_TRUE(edit.apply(m));
    EXPECT_EQ(m.native_room_separators, read);
    EXPECT_TRUE(m.gost.room_separators.empty());

    auto saved = save_native(m);
    ASSERT_TRUE(saved) << saved.error();
    for (const UnwritableEdit& refused : saved->unwritable)
      ADD_FAILURE() << refused.label << ": " << refused.reason;
    const std::vector<std::uint8_t> written(saved->bytes.span().begin(), saved->bytes.span().end());
    EXPECT_EQ(file_lines(written), lines_before);
    auto reopened = Model::from_rvt_bytes(written, kProject);
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_EQ(reopened->first.native_room_separators, read);
    EXPECT_TRUE(reopened->first.gost.room_separators.empty());

    const fs::path file = folder.path / "saved.rvt";
    quelmar::testing::write_file(file, written);
    const std::string separators = python_section_separators(file);
    EXPECT_TRUE(separators == "none\n" || separators == "0\n") << separators;
    std::string failure;
    const auto changed = quelmar::testing::changed_streams(original, written, "rsl-save", failure);
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_FALSE(changed.empty());
    for (const std::string& stream : changed) {
      const bool section = stream.starts_with("DORVEK.");
      const bool elements = stream.starts_with("Partitions/") || stream == "Global/ElemTable";
      EXPECT_TRUE(section || (edit.writes_elements && elements)) << stream << " changed";
    }
  }
}

}  // namespace
}  // namespace dorvek
