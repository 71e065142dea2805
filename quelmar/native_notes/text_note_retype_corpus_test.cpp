// New texts for the notes the corpus projects have, written into each
// project's first note of the layout Revit writes: the stored stream, read
// back by unrtf (a reader nobody here wrote), says the new text, its
// formatting prefix is byte for byte the old one, the other notes keep
// their texts and every stream but the rewritten partitions is unchanged.
// A note changed since it was read, a text a note cannot hold and a note
// edited twice are refused.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"
#include "quelmar/native_notes/text_note_retype.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"
#include "quelmar/native_rect_openings/native_element_record.hpp"
#include "quelmar/schema/file_records.hpp"
#include "tests/support/command_output.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

std::optional<std::vector<std::uint8_t>> stored_rtf(const RvtFile& file, std::int64_t note) {
  auto classes = class_table(file);
  if (!classes) return std::nullopt;
  auto record = read_native_element_record(file, **classes, note);
  if (!record) return std::nullopt;
  auto saved = read_saved_rtf(*record);
  if (!saved) return std::nullopt;
  return std::move(saved->bytes);
}

// The text unrtf reads from the stream: its HTML body, line breaks as line
// feeds and character references decoded by Python's html module.
std::string unrtf_text(const std::vector<std::uint8_t>& rtf) {
  const fs::path dir =
      fs::temp_directory_path() / ("quelmar-note-retype-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "note.rtf", std::ios::binary)
      .write(reinterpret_cast<const char*>(rtf.data()), static_cast<std::streamsize>(rtf.size()));
  std::ofstream(dir / "body.py") << R"(import html, re, sys
page = sys.stdin.read()
body = re.search(r'<body>(.*)</body>', page, re.S).group(1)
body = re.sub(r'<br>\n?', '\n', body)
body = re.sub(r'<[^>]*>', '', body)
sys.stdout.write(html.unescape(body).rstrip('\n'))
)";
  const std::string out = dorvek::testing::command_output(
      "unrtf --html '" + (dir / "note.rtf").native() + "' 2>/dev/null | python3 '" +
      (dir / "body.py").native() + "'");
  fs::remove_all(dir);
  return out;
}

std::map<std::string, std::vector<std::uint8_t>> all_streams(const RvtFile& file) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  for (const std::string& name : file.list_streams())
    if (auto bytes = file.read_stream(name, std::uint64_t{1} << 32)) out[name] = std::move(*bytes);
  return out;
}

TEST(TextNoteRetypeCorpus, ANoteTakesItsNewTextAndNothingElseChanges) {
  std::size_t written = 0;
  std::string names;
  for (const auto& path : corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto bytes = corpus::read_file_bytes(path);
    auto file = RvtFile::open_bytes(bytes);
    ASSERT_TRUE(file);
    auto scan = read_native_text_notes(*file);
    if (!scan || scan->notes.empty()) continue;
    // The first note whose stream is of the simple layout.
    const NativeTextNote* chosen = nullptr;
    std::vector<std::uint8_t> before;
    for (const NativeTextNote& note : scan->notes) {
      auto rtf = stored_rtf(*file, note.id);
      if (rtf && split_simple_rtf(*rtf)) {
        chosen = &note;
        before = std::move(*rtf);
        break;
      }
    }
    if (chosen == nullptr) {
      std::printf("%s: %zu notes, none of the simple layout\n", name.c_str(), scan->notes.size());
      continue;
    }
    const std::vector<std::uint8_t> prefix(split_simple_rtf(before)->prefix.begin(),
                                           split_simple_rtf(before)->prefix.end());

    // Refusals first: nothing of them is written.
    const struct {
      const char* what;
      NoteTextEdit edit;
      const char* reason;
    } refused[] = {
        {"changed since read",
         {chosen->id, chosen->text + "x", "new"},
         "the note's text in the file is not the one read"},
        {"blank", {chosen->id, chosen->text, " \n "}, "the note cannot hold this text"},
        {"a control character",
         {chosen->id, chosen->text, "a\x01"},
         "the note cannot hold this text"},
    };
    for (const auto& c : refused) {
      auto out = retype_native_text_notes(bytes, std::vector<NoteTextEdit>{c.edit});
      ASSERT_TRUE(out) << c.what << ": " << out.error().display();
      ASSERT_EQ(out->rejected.size(), 1u) << c.what;
      EXPECT_EQ(out->rejected[0].first, note_text_edit_label(chosen->id)) << c.what;
      EXPECT_EQ(out->rejected[0].second, c.reason) << c.what;
      EXPECT_TRUE(out->applied.empty()) << c.what;
    }
    auto twice =
        retype_native_text_notes(bytes, std::vector<NoteTextEdit>{{chosen->id, chosen->text, "a"},
                                                                  {chosen->id, chosen->text, "b"}});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text(), "a note is edited twice");

    for (const std::string& text : {std::string("Office {A} \\ B & C\nsecond line"),
                                    std::string("Кабинет «директора» № 2")}) {
      SCOPED_TRACE(text);
      auto out = retype_native_text_notes(
          bytes, std::vector<NoteTextEdit>{{chosen->id, chosen->text, text}});
      ASSERT_TRUE(out) << out.error().display();
      ASSERT_TRUE(out->rejected.empty()) << out->rejected[0].second;
      auto reread = RvtFile::open_bytes(out->bytes);
      ASSERT_TRUE(reread);
      const auto after = stored_rtf(*reread, chosen->id);
      ASSERT_TRUE(after);
      const auto simple = split_simple_rtf(*after);
      ASSERT_TRUE(simple);
      EXPECT_TRUE(std::ranges::equal(simple->prefix, prefix));
      EXPECT_EQ(unrtf_text(*after), text);
      auto notes = read_native_text_notes(*reread);
      ASSERT_TRUE(notes);
      ASSERT_EQ(notes->notes.size(), scan->notes.size());
      for (std::size_t i = 0; i < notes->notes.size(); ++i)
        EXPECT_EQ(notes->notes[i].text,
                  notes->notes[i].id == chosen->id ? text : scan->notes[i].text);
      const auto old_streams = all_streams(*file), new_streams = all_streams(*reread);
      ASSERT_EQ(old_streams.size(), new_streams.size());
      for (const auto& [stream, content] : old_streams) {
        if (std::ranges::find(out->streams, stream) != out->streams.end()) continue;
        EXPECT_EQ(new_streams.at(stream), content) << stream;
      }
    }
    ++written;
    names += " " + name;
  }
  EXPECT_GT(written, 0u);
  std::printf("notes retyped in %zu projects:%s\n", written, names.c_str());
}

}  // namespace
}  // namespace quelmar
