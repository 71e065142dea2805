/*
 * Pins the stored text of a link record byte for byte, and the reader's tolerance and messages
 * around it. One sample record and its golden text are compared in both directions and through the
 * Python reading. Hand-built JSON then covers accepted variants and failures, and the last test
 * goes through the accept functions, first with text in memory and then with a real file.
 */
#include "src/linked_models/registry_record.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/python_reading.hpp"

namespace dorvek::links {
namespace {

// Parentheses matter: braces would build a two-character string from 64 and 'a'. The letter
// differs from kHash's digit, so an id and a hash swapped in the text would show.
const std::string kId(64, 'a');
const std::string kHash(64, '0');

// Element 12 goes in before -3, yet the maps sort their keys as numbers, so -3 comes first in the
// stored text. Element 12 has both optional signature members and -3 has neither, which covers a
// value and a null for each.
Record sample() {
  Record r;
  r.id = kId;
  r.source = "/models/Структура.rvt";
  r.revision = 3;
  r.baseline.source_hash = kHash;
  r.baseline.lineage = "g1/g2/g3";
  r.baseline.elements[12] = {"Wall", std::pair<std::int64_t, std::int64_t>{-1, 1700000000},
                             "2N1qx8fPj0ZhDH5oPh1CiO", kHash};
  r.baseline.elements[-3] = {"Level", std::nullopt, std::nullopt, kHash};
  r.changes[12] = LinkChangeKind::Added;
  r.changes[-3] = LinkChangeKind::Ambiguous;
  r.identities[12] = 1;
  r.identities[-3] = 2;
  r.next_identity = 3;
  return r;
}

// Built from kId and kHash during static initialisation, so it must stay below them: above, it
// would read strings not yet constructed.
const std::string kSampleText =
    R"({"id":")" + kId +
    R"(","source":"/models/Структура.rvt","revision":3,"baseline":{)"
    R"("source_hash":")" +
    kHash +
    R"(","lineage":"g1/g2/g3","elements":{"-3":{"class":"Level",)"
    R"("birth":null,"ifc_guid":null,"content":")" +
    kHash +
    R"("},"12":{"class":"Wall",)"
    R"("birth":[-1,1700000000],"ifc_guid":"2N1qx8fPj0ZhDH5oPh1CiO","content":")" +
    kHash +
    R"("}}},"changes":{"-3":"ambiguous","12":"added"},"identities":{"-3":2,"12":1},)"
    R"("next_identity":3})";

TEST(LinkRecordTest, GoldenTextBothWays) {
  auto text = write_live_links_record(sample());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, kSampleText);
  auto back = parse_live_links_registry(kSampleText);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, sample());
}

TEST(LinkRecordTest, PythonReadsTheSameFields) {
  // This reading lists object keys sorted by name, so "baseline" leads here while "id" leads in
  // the stored text.
  EXPECT_EQ(json::python_json_reading(kSampleText),
            R"({"baseline":{"elements":{"-3":{"birth":null,"class":"Level","content":")" + kHash +
                R"(","ifc_guid":null},"12":{"birth":[-1,1700000000],"class":"Wall","content":")" +
                kHash +
                R"(","ifc_guid":"2N1qx8fPj0ZhDH5oPh1CiO"}},"lineage":"g1/g2/g3","source_hash":")" +
                kHash + R"("},"changes":{"-3":"ambiguous","12":"added"},"id":")" + kId +
                R"(","identities":{"-3":2,"12":1},"next_identity":3,"revision":3,)"
                R"("source":"/models/Структура.rvt"})");
}

// Wraps the parts under test in an otherwise fixed record. The text before the baseline is 47
// characters; with the 33-character summary used below and 11 for the "changes" key, the changes
// open at column 92, and the expected error columns depend on that. The tail brings its own
// leading comma, so a test can drop or add members.
std::string with_record(std::string_view baseline, std::string_view changes = "{}",
                        std::string_view tail = R"(,"identities":{},"next_identity":0)") {
  return R"({"id":"x","source":"s","revision":0,"baseline":)" + std::string(baseline) +
         R"(,"changes":)" + std::string(changes) + std::string(tail) + "}";
}

TEST(LinkRecordTest, AcceptedForms) {
  const std::string empty_summary = R"({"source_hash":"h","elements":{}})";
  auto empty = parse_live_links_registry(with_record(empty_summary));
  ASSERT_TRUE(empty.has_value()) << empty.error().display();
  EXPECT_FALSE(empty->baseline.lineage.has_value());
  EXPECT_TRUE(empty->baseline.elements.empty() && empty->changes.empty());

  // Key 5 comes twice in both maps and the later value replaces the whole earlier one. The second
  // signature is in array form, the change kind is also read from an object with a null member,
  // and the unknown member "x" is ignored.
  auto repeated = parse_live_links_registry(with_record(
      R"({"source_hash":"h","lineage":null,"elements":{"5":{"class":"A","content":"c"},)"
      R"("5":["B",[1,2],null,"d"]},"x":1})",
      R"({"5":"changed","5":{"missing":null}})"));
  ASSERT_TRUE(repeated.has_value()) << repeated.error().display();
  EXPECT_EQ(repeated->baseline.elements.at(5),
            (Signature{"B", std::pair<std::int64_t, std::int64_t>{1, 2}, std::nullopt, "d"}));
  EXPECT_EQ(repeated->changes.at(5), LinkChangeKind::Missing);

  // Array form takes the members in field order, so the absent lineage needs its null to hold the
  // place.
  auto array = parse_live_links_registry(R"(["x","s",1,["h",null,{}],{},{"7":9},10])");
  ASSERT_TRUE(array.has_value()) << array.error().display();
  EXPECT_EQ(array->identities.at(7), 9u);
  EXPECT_EQ(array->next_identity, 10u);
}

TEST(LinkRecordTest, MalformedRecordsFailWithTheirMessage) {
  const std::string summary = R"({"source_hash":"h","elements":{}})";
  auto with_elements = [](std::string_view elements) {
    return with_record(R"({"source_hash":"h","elements":)" + std::string(elements) + "}");
  };
  // Columns count from 1. With the changes opening at 92, the key's quote is at 93, where "+12"
  // fails, while "12x" is read up to 96, where x stands in place of the closing quote. A missing
  // field is reported at the closing brace of its object, 110 for the record in the first case.
  const std::pair<std::string, const char*> cases[] = {
      {with_record(summary, "{}", R"(,"identities":{})"),
       "missing field `next_identity` at line 1 column 110"},
      {with_elements(R"({"1":{"content":"c"}})"), "missing field `class` at line 1 column 97"},
      {with_record(summary, R"({"+12":"added"})"),
       "invalid value: expected key to be a number in quotes at line 1 column 93"},
      {with_record(summary, R"({"abc":"added"})"),
       "invalid value: expected key to be a number in quotes at line 1 column 93"},
      {with_record(summary, R"({" 12":"added"})"),
       "invalid value: expected key to be a number in quotes at line 1 column 93"},
      {with_record(summary, R"({"1.0":"added"})"),
       "invalid type: floating point `1.0`, expected i64 at line 1 column 96"},
      {with_record(summary, R"({"12x":"added"})"), "expected `\"` at line 1 column 96"},
      {with_record(summary, R"({"12":"Added"})"),
       "unknown variant `Added`, expected one of `added`, `changed`, `missing`, `ambiguous` at "
       "line 1 column 104"},
      {with_record(summary, "[]"), "invalid type: sequence, expected a map at line 1 column 92"},
      {with_elements(R"({"1":{"class":"A","birth":[1],"content":"c"}})"),
       "invalid length 1, expected a tuple of size 2 at line 1 column 106"},
      {with_elements(R"({"1":{"class":"A","birth":[1,2,3],"content":"c"}})"),
       "trailing characters at line 1 column 109"},
      {with_record(summary, "{}", R"(,"identities":{"1":-1},"next_identity":0)"),
       "invalid value: integer `-1`, expected u64 at line 1 column 114"},
      {with_record(summary, "{}", R"(,"identities":{},"next_identity":0,"id":"y")"),
       "duplicate field `id` at line 1 column 132"},
      {R"(["x","s",1,["h",{}],{},{},0])",
       "invalid type: map, expected a string at line 1 column 17"},
  };
  for (const auto& [text, message] : cases) {
    auto record = parse_live_links_registry(text);
    ASSERT_FALSE(record.has_value()) << text;
    EXPECT_EQ(record.error().display(), message) << text;
  }
}

TEST(LinkRecordTest, RegistryTakesOnlyRecordsNamedByTheirId) {
  const std::string text = *write_live_links_record(sample());
  EXPECT_EQ(accept_live_links_record("/reg/" + kId + ".json", text), sample());
  EXPECT_EQ(accept_live_links_record("/reg/other.json", text).error(),
            "Invalid RVT link record: /reg/other.json");
  // The id equals the file's stem here, so only the length rule can refuse it.
  Record short_id = sample();
  short_id.id = "abc";
  EXPECT_EQ(accept_live_links_record("/reg/abc.json", *write_live_links_record(short_id)).error(),
            "Invalid RVT link record: /reg/abc.json");
  EXPECT_EQ(accept_live_links_record("/reg/x.json", "{").error(),
            "/reg/x.json: EOF while parsing an object at line 1 column 1");
  // From the file itself, as the registry reads it.
  const auto dir =
      std::filesystem::temp_directory_path() / ("dorvek_link_record_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / (kId + ".json");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line reads it.
  std::ofstream(file, std::ios::binary) << text;
  EXPECT_EQ(accept_live_links_record(file), sample());
  // The comma follows a complete record, so the error column is the size plus one. As size()
  // counts bytes and the path holds Cyrillic letters, columns are bytes too.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text << ",";
  EXPECT_EQ(
      accept_live_links_record(file).error(),
      file.string() + ": trailing characters at line 1 column " + std::to_string(text.size() + 1));
  EXPECT_EQ(accept_live_links_record(dir / "gone.json").error(),
            (dir / "gone.json").string() + ": No such file or directory");
  std::filesystem::remove_all(dir);

  Record bad_path = sample();
  // The byte 0xFF never occurs in UTF-8, so this path has no JSON text.
  bad_path.source = "/m/bad\xff.rvt";
  EXPECT_EQ(write_live_links_record(bad_path).error().message,
            "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace dorvek::links
