// Every real file of the corpus through the records of this layer: the
// BasicFileInfo against the manifest (read by an independent reader), the
// class table, PartAtom where the file has one, the sheet-schema check and
// the scanned records of Global/Latest.

#include "quelmar/corpus/corpus.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/member_pieces.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/schema/formats_schema.hpp"
#include "quelmar/schema/global_records.hpp"
#include "quelmar/schema/part_atom.hpp"
#include "quelmar/schema/schema_test_support.hpp"
#include "quelmar/schema/schema_walker.hpp"
#include "quelmar/schema/sheet_schema.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

using corpus::corpus_files;

struct Expected {
  std::uint32_t year = 0;
  std::string build;
};

// file name -> release and build from "Autodesk Revit 2026 (Format: 2026,
// Build: 20250519_1515(x64))" or "Autodesk Revit Architecture 2013 (Build: ...)".
const std::map<std::string, Expected>& manifest() {
  static const auto rows = [] {
    std::map<std::string, Expected> out;
    std::ifstream in(corpus::corpus_dir() / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // header
    // The release year after "Revit " or "Revit Architecture ".
    const auto year_in = [](const std::string& v) -> std::optional<std::uint32_t> {
      const auto digit = [](char c) { return c >= '0' && c <= '9'; };
      for (std::size_t at = v.find("Revit"); at != std::string::npos;
           at = v.find("Revit", at + 1)) {
        std::size_t p = at + 5;
        if (v.compare(p, 13, " Architecture") == 0) p += 13;
        if (p + 5 <= v.size() && v[p] == ' ' && digit(v[p + 1]) && digit(v[p + 2]) &&
            digit(v[p + 3]) && digit(v[p + 4]))
          return static_cast<std::uint32_t>(std::stoul(v.substr(p + 1, 4)));
      }
      return std::nullopt;
    };
    while (std::getline(in, line)) {
      std::vector<std::string> cols;
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cols.push_back(line.substr(start, tab - start));
      cols.push_back(line.substr(start));
      if (cols.size() < 4) continue;
      const std::string& version = cols[3];
      Expected e;
      if (const auto y = year_in(version)) e.year = *y;
      const auto build = version.find("Build: ");
      if (build != std::string::npos && version.ends_with(")"))
        e.build = version.substr(build + 7, version.size() - build - 8);
      out[cols[0]] = e;
    }
    return out;
  }();
  return rows;
}

RvtFile open_corpus_file(const std::string& name) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  EXPECT_TRUE(file) << name << ": " << file.error().display();
  return std::move(*file);
}

class CorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFile, RecordsOfTheSchemaLayer) {
  const std::string& name = GetParam();
  const auto expected = manifest().find(name);
  ASSERT_NE(expected, manifest().end()) << name << " is not in MANIFEST.tsv";
  const RvtFile file = open_corpus_file(name);

  // BasicFileInfo: release and build as the manifest has them.
  const auto info = quelmar::basic_file_info(file);
  ASSERT_TRUE(info) << info.error().display();
  EXPECT_EQ(info->version, expected->second.year);
  EXPECT_EQ(info->build.value_or(""), expected->second.build);
  if (info->guid) {
    EXPECT_EQ(info->guid->size(), 36u);
  }
  if (info->path) {
    EXPECT_THAT(*info->path, ::testing::MatchesRegex(R"(^.:\\.*\.(rvt|rfa|rte|rft)$)"));
  }

  // The language: the code after "Locale when saved: " wherever the stream
  // says it (read here from its UTF-16 text by dropping the zero bytes),
  // whatever the code ("ENG" and "HUN" are outside the known list).
  if (auto raw = file.read_stream("BasicFileInfo", file.limits().max_stream_bytes)) {
    std::string text;
    for (std::uint8_t b : *raw)
      if (b != 0) text.push_back(static_cast<char>(b));
    constexpr std::string_view kKey = "Locale when saved: ";
    if (const std::size_t at = text.find(kKey); at != std::string::npos) {
      std::size_t end = at + kKey.size();
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      if (end > at + kKey.size()) {
        EXPECT_EQ(info->language, text.substr(at + kKey.size(), end - at - kKey.size())) << name;
      }
    }
  }

  // The class table: every file parses (those before 2014 through the
  // reading without dictionary counts), every reference resolves.
  const auto table = quelmar::class_table(file);
  ASSERT_TRUE(table) << table.error().display();
  const ClassTable& t = **table;
  EXPECT_GE(t.classes.size(), 3000u);
  EXPECT_LE(t.classes.size(), 6000u);
  const std::size_t end_tag = kFirstClassTag + t.classes.size();
  std::size_t fields = 0;
  for (const ClassDef& c : t.classes) {
    if (c.has_parent) {
      EXPECT_LT(c.parent, end_tag) << c.name;
    }
    for (const FieldDef& f : c.fields) {
      ++fields;
      for (const FieldDef* d = &f; d; d = d->element.get()) {
        if (d->class_ref) {
          EXPECT_LT(*d->class_ref, end_tag) << c.name << "." << f.name_text();
        }
      }
    }
  }
  EXPECT_GT(fields, t.classes.size());
  EXPECT_TRUE(t.tag_of("VWall")) << name;
  EXPECT_EQ(t.has_32bit_element_ids(), expected->second.year < 2024) << name;
  EXPECT_EQ(quelmar::class_table(file)->get(), &t);  // cached, shared

  // Read on one thread and on eight (in ranges, for a newer table), the
  // table is the same, names and all.
  {
    const auto payload = file.read_stream_payload("Formats/Latest", file.limits().max_stream_bytes);
    ASSERT_TRUE(payload);
    const auto inflated = inflate_after_gzip_header(*payload, 0, max_inflated_bytes);
    ASSERT_TRUE(inflated);
    std::optional<RvtResult<ClassTable>> one_pass, ranges;
    tbb::task_arena one(1), eight(8);
    one.execute([&] { one_pass.emplace(parse_class_table(*inflated)); });
    eight.execute([&] { ranges.emplace(parse_class_table(*inflated)); });
    ASSERT_TRUE(*one_pass && *ranges);
    testing::expect_same_table(**one_pass, **ranges);
    // The file's own table is an index into the stream, its classes
    // decoded as they are asked for: the same table all the same.
    EXPECT_TRUE(t.classes.indexed()) << name;
    testing::expect_same_table(**one_pass, t);
    // The formats schema, read from the stream the table keeps, is what its
    // parser makes of the stream as inflated here.
    const auto formats = quelmar::formats_schema(file);
    ASSERT_TRUE(formats) << formats.error().display();
    EXPECT_FALSE((*formats)->classes.empty()) << name;
    EXPECT_EQ(**formats, parse_formats_schema(*inflated)) << name;

    // The global scan walks only the classes a candidate can be of: over
    // Global/Latest it tries, finds and ranks what a walk over the whole
    // schema does, every score kept, and each candidate's class by name is
    // the same class.
    const auto scanned = quelmar::scanned_formats_schema(file);
    ASSERT_TRUE(scanned) << scanned.error().display();
    EXPECT_LT((*scanned)->classes.size(), (*formats)->classes.size()) << name;
    EXPECT_EQ((*scanned)->classes, testing::reachable_classes(**formats)) << name;
    EXPECT_EQ((*scanned)->type_names, (*formats)->type_names) << name;
    const auto global = file.read_stream_payload("Global/Latest", file.limits().max_stream_bytes);
    ASSERT_TRUE(global) << global.error().display();
    const auto global_bytes =
        inflate_first_gzip_member(*global, member_room_per_byte("Global/Latest"));
    ASSERT_TRUE(global_bytes) << global_bytes.error().display();
    const std::int64_t every_score = std::numeric_limits<std::int64_t>::min();
    const WalkResult whole_walk =
        walk_schema_candidates(**formats, global_bytes->bytes, every_score, WalkerLimits{});
    const WalkResult scanned_walk =
        walk_schema_candidates(**scanned, global_bytes->bytes, every_score, WalkerLimits{});
    EXPECT_EQ(scanned_walk.candidates, whole_walk.candidates) << name;
    EXPECT_EQ(scanned_walk.trials, whole_walk.trials) << name;
    EXPECT_EQ(scanned_walk.stopped_by, whole_walk.stopped_by) << name;
    const auto whole_by_name = index_schema_classes((*formats)->classes);
    const auto scanned_by_name = index_schema_classes((*scanned)->classes);
    for (const WalkCandidate& candidate : whole_walk.candidates) {
      const auto found = scanned_by_name.find(candidate.class_name);
      ASSERT_NE(found, scanned_by_name.end()) << name << " " << candidate.class_name;
      EXPECT_EQ(*found->second, *whole_by_name.at(candidate.class_name)) << name;
    }

    // The scan walks the member as it inflates, a piece at a time: the same
    // walk, and every candidate decoded from the bytes it shows as from
    // the stream inflated whole.
    const auto member = MemberPieces::open(*global, default_member_cap_bytes);
    ASSERT_TRUE(member) << name;
    struct Inflating final : WalkPieces {
      MemberPieces& member;
      MemberPieces::Step step = MemberPieces::Step::More;
      explicit Inflating(MemberPieces& m) : member(m) {}
      bool append_next(UninitBytes& out) override {
        if (step != MemberPieces::Step::More) return false;
        const std::size_t before = out.size();
        step = member.append_next(out, 65536);
        return out.size() > before;
      }
    } pieces(*member);
    struct Shown {
      std::span<const std::uint8_t> whole;
      std::size_t decoded = 0;
      static bool seen(void* context, const FoundCandidate& found) {
        auto& shown = *static_cast<Shown*>(context);
        const auto record = decode_found_candidate(found, found.tried);
        if (!record) return false;
        const SchemaRecord expected =
            decode_schema_record(shown.whole, found.candidate.offset, found.tried, WalkerLimits{});
        EXPECT_EQ(record->end, expected.end);
        EXPECT_TRUE(record->fields == expected.fields) << found.candidate.offset;
        ++shown.decoded;
        return true;
      }
    } shown{global_bytes->bytes, 0};
    const WalkResult in_pieces = walk_schema_candidates_in_pieces(
        **scanned, pieces, every_score, WalkerLimits{}, &Shown::seen, &shown);
    EXPECT_EQ(pieces.step, MemberPieces::Step::End) << name;
    EXPECT_EQ(in_pieces.candidates, scanned_walk.candidates) << name;
    EXPECT_EQ(in_pieces.scanned_bytes, scanned_walk.scanned_bytes) << name;
    EXPECT_EQ(in_pieces.trials, scanned_walk.trials) << name;
    EXPECT_EQ(in_pieces.stopped_by, scanned_walk.stopped_by) << name;
    EXPECT_EQ(shown.decoded, scanned_walk.candidates.size()) << name;
  }

  // PartAtom where the file has one.
  if (file.stream_size("PartAtom")) {
    const auto bytes = file.read_stream_payload("PartAtom", file.limits().max_stream_bytes);
    ASSERT_TRUE(bytes);
    const auto atom = parse_part_atom(*bytes);
    ASSERT_TRUE(atom) << atom.error().display();
    EXPECT_TRUE(atom->title) << name;
  }

  // The sheet-schema check answers (accepts, refuses or reports an error).
  const auto sheet = check_sheet_schema(file);
  if (!sheet) {
    EXPECT_EQ(sheet.error().kind(), RvtErrorKind::MalformedData);
  } else {
    EXPECT_EQ(expected->second.year, 2023u) << name;
  }

  const GlobalScan scan = walk_global_objects(file, WalkerLimits{});
  EXPECT_LE(scan.diagnostics.size(), 1u);
  for (const auto& record : scan.records) EXPECT_LE(record.offset, record.end_offset);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return corpus::test_name(info.index, info.param);
                         });

TEST(Corpus, HoldsFiles) { EXPECT_GE(corpus_files().size(), 100u); }

// The schema native sheet creation was built for is that of the 2023
// projects; the 2023 family templates carry another build's schema.
TEST(Corpus, SheetSchemaOfA2023Project) {
  for (const auto& [name, accepted] :
       {std::pair{"2023_empty_doc_2023.rvt", true}, std::pair{"2023_Block---Metric.rft", false}}) {
    if (!fs::exists(corpus::corpus_file(name))) GTEST_SKIP() << name;
    const RvtFile file = open_corpus_file(name);
    EXPECT_EQ(check_sheet_schema(file).has_value(), accepted) << name;
  }
}

}  // namespace
}  // namespace quelmar
