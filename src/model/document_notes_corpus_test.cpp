// The text notes of every real file against an RTF reader nobody here
// wrote: each note's text is what `unrtf --text` makes of the stream its
// record stores, and every stream in the simple layout is built again from
// its prefix and its decoded text byte for byte.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/base/utf8.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/model/document_notes.hpp"

namespace dorvek {
namespace {

struct Stored {
  std::string file;
  ElementId id = 0;
  std::vector<std::uint8_t> rtf;
  std::optional<std::string> text;
};

std::vector<Stored> stored_notes(const std::filesystem::path& path) {
  std::vector<Stored> out;
  auto file = quelmar::RvtFile::open_path(path.string());
  if (!file) return out;
  const auto classes = quelmar::class_table(*file);
  if (!classes) return out;
  const quelmar::ClassTable& table = **classes;
  const auto note_tag = table.tag_of("TextNote");
  if (!note_tag) return out;
  const std::vector<bool> notes = quelmar::subclass_mask(table, *note_tag);
  const unsigned id_width = quelmar::element_id_width(table);
  for (const std::string& stream : quelmar::partition_stream_names(*file)) {
    auto outcome = quelmar::scan_partitions_with<quelmar::Found>(
        *file, stream, id_width, [&](std::span<const std::uint8_t> run) {
          for (const quelmar::RecordSpan& span : quelmar::scan_tagged_records(run, id_width)) {
            const quelmar::ClassDef* def = quelmar::span_class(table, run, span);
            if (!def || def->tag < quelmar::kFirstClassTag) continue;
            const std::size_t index = def->tag - quelmar::kFirstClassTag;
            if (index >= notes.size() || !notes[index]) continue;
            const quelmar::DecodedRecord record = quelmar::decode_span(table, run, span);
            const auto saved = quelmar::read_saved_rtf(record);
            if (!saved) continue;
            out.push_back({path.filename().string(), static_cast<ElementId>(span.id), saved->bytes,
                           text_note_text(record)});
          }
          return quelmar::ScanOutcome<quelmar::Found>::not_found();
        });
    EXPECT_FALSE(outcome.is_error()) << outcome.error().display();
  }
  return out;
}

// `unrtf --text` of the stream, less the comment lines it starts with, the
// rule that opens the body and the line feed that closes the last paragraph; its \u characters come
// out as "&#N;" (the text output's own table prints none), turned back into UTF-8 here.
std::string unrtf_text(const std::vector<std::uint8_t>& rtf, const std::filesystem::path& dir) {
  const std::filesystem::path in = dir / "note.rtf";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(rtf.data()), static_cast<std::streamsize>(rtf.size()));
  const std::string command =
      "unrtf -P " + dir.string() + " --text " + in.string() + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string raw;
  if (pipe) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) raw.append(buffer, n);
    pclose(pipe);
  }
  std::string body;
  std::size_t at = 0;
  bool in_body = false;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    const std::string line = raw.substr(at, end - at);
    at = end + 1;
    if (!in_body) {
      in_body = line == "-----------------";
      continue;
    }
    body += line + "\n";
  }
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.compare(i, 2, "&#") == 0)
      if (const std::size_t semi = body.find(';', i); semi != std::string::npos && semi - i < 10) {
        const long code = std::strtol(body.c_str() + i + 2, nullptr, 10);
        quelmar::append_utf8(text, static_cast<char32_t>(code));
        i = semi;
        continue;
      }
    text += body[i];
  }
  // unrtf ends every paragraph with a line feed; a note's text has no
  // break after its last paragraph.
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

// unrtf's text output folds a run of spaces into one; the note keeps them.
std::string spaces_folded(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' || !out.ends_with(' ')) out += c;
  return out;
}

TEST(DocumentNotesCorpus, EachNoteReadsAsUnrtfReadsItAndSimpleStreamsRebuildExactly) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dorvek-notes-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // unrtf's own text output, and a print for the \u characters it has none for.
  std::filesystem::copy_file("/usr/share/unrtf/text.conf", dir / "text.conf",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir / "text.conf", std::ios::app) << "unisymbol_print\n\t&#%;\n";
  std::size_t notes = 0, files = 0, simple = 0, undecoded = 0;
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    const std::vector<Stored> stored = stored_notes(path);
    files += !stored.empty();
    for (const Stored& note : stored) {
      SCOPED_TRACE(note.file + " note " + std::to_string(note.id));
      ++notes;
      ASSERT_TRUE(note.text);
      EXPECT_EQ(spaces_folded(*note.text), unrtf_text(note.rtf, dir))
          << std::string(note.rtf.begin(), note.rtf.end());
      // A stream in the simple layout whose body holds another control word
      // (a second "\pard") is read by the general reader and never rebuilt.
      if (const auto split = quelmar::split_simple_rtf(note.rtf)) {
        const auto body = quelmar::decode_simple_rtf_body(split->prefix, split->body);
        if (!body) {
          ++undecoded;
          continue;
        }
        ++simple;
        const auto built = quelmar::build_simple_rtf(split->prefix, *body);
        ASSERT_TRUE(built);
        EXPECT_EQ(std::string(built->begin(), built->end()),
                  std::string(note.rtf.begin(), note.rtf.end()));
      }
    }
  }
  std::filesystem::remove_all(dir);
  std::printf(
      "text notes: %zu in %zu files, %zu rebuilt from the simple layout, %zu in it "
      "with a body the general reader reads\n",
      notes, files, simple, undecoded);
}

}  // namespace
}  // namespace dorvek
