// The note writer on the corpus projects it could write into: no Revit 2023
// project has a plain note on a floor plan (their notes lie in legends and
// drafting views), and the 2026 office layout has no 3.5 mm Arial note
// type, so each is refused with its reason; a bad request is refused with
// its own reason before any of that.

#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"
#include "quelmar/native_notes/text_note_writer.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

TEST(TextNoteWriterCorpus, ProjectsWithoutAPrototypeAreRefusedWithTheirReason) {
  std::size_t projects = 0;
  for (const auto& path : corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    if (path.extension() != ".rvt" || !(name.starts_with("2023") || name.starts_with("2026")))
      continue;
    SCOPED_TRACE(name);
    const auto bytes = corpus::read_file_bytes(path);
    auto file = RvtFile::open_bytes(bytes);
    ASSERT_TRUE(file);
    auto info = basic_file_info(*file);
    auto scan = scan_native_text_notes(*file, true);
    ASSERT_TRUE(info && scan);
    // Its only note types are Arial Narrow.
    if (name == "2026_02-03_OfficeLayout.rvt") {
      EXPECT_FALSE(scan->note_style);
    }
    if (scan->plans.empty()) continue;
    const std::int64_t level = scan->plans.begin()->first;
    ++projects;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
      const char* what;
      NewTextNote note;
    } bad[] = {{"a line feed", {"a\nb", level, {0, 0, 0}}},
               {"a control character", {"a\x01", level, {0, 0, 0}}},
               {"64 KB", {std::string(65536, 'a'), level, {0, 0, 0}}},
               {"a NaN position", {"a", level, {nan, 0, 0}}}};
    for (const auto& c : bad) {
      auto out = create_native_text_notes(bytes, std::vector<NewTextNote>{c.note});
      ASSERT_FALSE(out) << c.what;
      EXPECT_EQ(out.error().text(), "expected a finite position and a single-line text note")
          << c.what;
    }
    auto out = create_native_text_notes(
        bytes, std::vector<NewTextNote>{{"Кабинет «директора»", level, {1, 2, 0}}});
    if (scan->prototype_notes.contains(level)) {
      ASSERT_TRUE(out) << out.error().display();
      EXPECT_TRUE(out->rejected.empty());
      continue;
    }
    ASSERT_FALSE(out);
    const std::string expected =
        info->version == 2023 ? "no compatible first TextNote for Revit 2023"
        : scan->note_style    ? "no compatible first TextNote for Revit 2026"
                           : "no compatible native 3.5 mm Arial TextNoteAttributes and LeaderStyle";
    EXPECT_EQ(out.error().text(), expected);
  }
  EXPECT_GT(projects, 0u);
}

}  // namespace
}  // namespace quelmar
