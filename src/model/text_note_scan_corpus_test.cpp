// The note writer's scan against the notes the model shows, on every real
// file: on the project's levels, the same notes of the same first floor
// plans with the same texts and places, read along two separate paths (the
// library's scan of its own record classes, the model load's reader of the
// walk's records); the scan leaves out the notes of a loaded family's own
// views, which no project level shows; each level's prototype note is one
// of its notes, on one line.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/model/document_notes.hpp"

namespace dorvek {
namespace {

using Shown = std::tuple<ElementId, std::string, double, double>;  // level, text, x, y

std::vector<Shown> model_notes(const quelmar::RvtFile& file) {
  std::vector<Shown> out;
  const auto classes = quelmar::class_table(file);
  if (!classes) return out;
  DocumentNoteReader reader(**classes);
  const unsigned id_width = quelmar::element_id_width(**classes);
  for (const std::string& stream : quelmar::partition_stream_names(file)) {
    auto outcome = quelmar::scan_partitions_with<quelmar::Found>(
        file, stream, id_width, [&](std::span<const std::uint8_t> run) {
          reader.visit(run, quelmar::scan_tagged_records(run, id_width));
          return quelmar::ScanOutcome<quelmar::Found>::not_found();
        });
    EXPECT_FALSE(outcome.is_error()) << outcome.error().display();
  }
  for (const DocumentNote& note : reader.notes())
    out.emplace_back(note.level_id, note.text.value_or(""), note.at[0], note.at[1]);
  return out;
}

TEST(TextNoteScanCorpus, TheScanFindsTheNotesTheModelShowsAndItsPrototypesAmongThem) {
  std::size_t files = 0, notes = 0, prototypes = 0, styled = 0, refused = 0, family_view_notes = 0;
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    auto file = quelmar::RvtFile::open_path(path.string());
    if (!file) continue;
    const auto scan = quelmar::scan_native_text_notes(*file, true);
    if (!scan) {
      // A refusal is an error, never a crash; the model opens such a file
      // without notes.
      ++refused;
      continue;
    }
    const auto plain = quelmar::read_native_text_notes(*file);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->notes, scan->notes);
    EXPECT_FALSE(plain->note_style);

    // The model places a note on a level it has: a project level.
    std::set<ElementId> levels;
    if (const auto read = quelmar::collect_level_datum_records(*file))
      for (const quelmar::LevelElevation& level : *read) levels.insert(level.id);
    std::vector<Shown> scanned, shown;
    for (const quelmar::NativeTextNote& note : scan->notes) {
      EXPECT_TRUE(levels.contains(note.level)) << note.text;
      scanned.emplace_back(note.level, note.text, note.position[0], note.position[1]);
    }
    for (Shown& note : model_notes(*file)) {
      if (levels.contains(std::get<0>(note)))
        shown.push_back(std::move(note));
      else
        ++family_view_notes;
    }
    EXPECT_EQ(scanned, shown);

    for (const auto& [level, id] : scan->prototype_notes) {
      const auto it = std::find_if(scan->notes.begin(), scan->notes.end(),
                                   [&](const auto& note) { return note.id == id; });
      ASSERT_NE(it, scan->notes.end()) << "prototype " << id;
      EXPECT_EQ(it->level, level);
      EXPECT_EQ(it->text.find('\n'), std::string::npos);
      EXPECT_TRUE(scan->plans.contains(level));
    }
    files += !scan->notes.empty();
    notes += scan->notes.size();
    prototypes += scan->prototype_notes.size();
    styled += scan->note_style.has_value();
    if (!scan->notes.empty() || scan->note_style)
      std::printf("%s: %zu notes, %zu prototype notes, note style %lld/%lld\n", name.c_str(),
                  scan->notes.size(), scan->prototype_notes.size(),
                  static_cast<long long>(scan->note_style ? scan->note_style->first : -1),
                  static_cast<long long>(scan->note_style ? scan->note_style->second : -1));
  }
  std::printf(
      "first floor plan notes: %zu in %zu files, %zu prototype notes, %zu files with a "
      "3.5 mm Arial note type, %zu refused; %zu notes of family views the model's reader "
      "takes and its levels leave out\n",
      notes, files, prototypes, styled, refused, family_view_notes);
}

}  // namespace
}  // namespace dorvek
