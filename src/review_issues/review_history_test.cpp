/*
 * Checks the JSON forms of anchors, views and issues, then whole histories, then loading and
 * saving on disk. The sample builders supply one issue and a two-issue database that the tests
 * copy and alter. Expected texts and error messages are compared exactly, columns included, so a
 * change in member order, number format or wording shows up here.
 */
#include "src/review_issues/review_history.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/python_reading.hpp"
#include "src/review_issues/review_history_json.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Leaves claim_document_token and result unset on purpose for the golden text: the first must
// vanish from it and the second must appear as null. The tests rely on version 2 and on the
// negative element id -8.
Issue sample_issue() {
  Issue issue;
  issue.id = 1;
  issue.version = 2;
  issue.status = IssueStatus::Queued;
  issue.text = "Сдвинуть стену";
  issue.source = "text";
  AreaAnchor area{{0, 0, 0}, {1, 2, 3.5}, {{0, 0, 0}, {1, 0, 0}}, {7, -8}};
  issue.anchor = area;
  issue.view = {"plan", "Level 1", 12, 3, "L1", 0.0, {"A", "1"}, std::nullopt};
  issue.source_id = "src";
  issue.document_token = "doc";
  issue.model_revision = 4;
  issue.created_ms = 1765000000000;
  issue.updated_ms = 1765000000001;
  return issue;
}

// Members stand in the order of json_record. Coordinates are doubles and keep a decimal point, as
// 0.0, while ids and times are plain integers.
constexpr std::string_view kIssueText =
    R"({"id":1,"version":2,"status":"queued","text":"Сдвинуть стену",)"
    R"("source":"text","anchor":{"kind":"area","min_m":[0.0,0.0,0.0],"max_m":[1.0,2.0,3.5],)"
    R"("polygon_m":[[0.0,0.0,0.0],[1.0,0.0,0.0]],"element_ids":[7,-8]},"view":{"kind":"plan",)"
    R"("name":"Level 1","view_id":12,"level_id":3,"level_name":"L1","level_elevation_m":0.0,)"
    R"("axes":["A","1"],"camera":null},"source_id":"src","document_token":"doc",)"
    R"("model_revision":4,"created_ms":1765000000000,"updated_ms":1765000000001,"result":null})";

TEST(ReviewIssueTest, GoldenTextBothWays) {
  auto text = json::to_json(sample_issue(), json::JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, kIssueText);
  auto back = json::parse<Issue>(kIssueText);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, sample_issue());
}

// The generic value sorts its keys, nested objects included, so "anchor" comes first and "view"
// last, unlike the golden text above. The claim token is set here so that the optional member
// appears as well.
TEST(ReviewIssueTest, ValueFormListsKeysInByteOrder) {
  Issue issue = sample_issue();
  issue.claim_document_token = "claim";
  auto text = json::to_json(issue.to_json_value(), json::JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  const std::string expected =
      R"({"anchor":{"element_ids":[7,-8],"kind":"area","max_m":[1.0,2.0,3.5],"min_m":[0.0,0.0,0.0],)"
      R"("polygon_m":[[0.0,0.0,0.0],[1.0,0.0,0.0]]},"claim_document_token":"claim",)"
      R"("created_ms":1765000000000,"document_token":"doc","id":1,"model_revision":4,)"
      R"("result":null,"source":"text","source_id":"src","status":"queued","text":"Сдвинуть стену",)"
      R"("updated_ms":1765000000001,"version":2,"view":{"axes":["A","1"],"camera":null,)"
      R"("kind":"plan","level_elevation_m":0.0,"level_id":3,"level_name":"L1","name":"Level 1",)"
      R"("view_id":12}})";
  EXPECT_EQ(*text, expected);
}

TEST(ReviewIssueTest, AnchorForms) {
  struct Case {
    const char* what;
    const char* text;
    Anchor expected;
  };
  // The tag may stand anywhere in an object, while the array form puts it first. The linked
  // element case leaves out members that then take defaults and carries an unknown member "x" that
  // is ignored. The elements case mixes an object and an array in one list.
  const Case cases[] = {
      {"tag in the middle", R"({"min_m":[0,0,0],"kind":"area","max_m":[1,1,1]})",
       AreaAnchor{{0, 0, 0}, {1, 1, 1}, {}, {}}},
      {"array form", R"(["elements",[]])", ElementsAnchor{}},
      {"linked element defaults",
       R"({"kind":"linked_element","link_id":"L","source_model":"S.rvt","source_element_id":-4,)"
       R"("identity":"9","name":"N","category":"C","min_m":[0,0,0],"max_m":[1,1,1],"x":{"kind":1}})",
       LinkedElementAnchor{"L", "S.rvt", -4, "9", 0, "", "N", "C", {0, 0, 0}, {1, 1, 1}}},
      {"element context with nulls",
       R"({"kind":"elements","elements":[{"id":5,"name":"W","category":"Walls","ifc":"IfcWall",)"
       R"("min_m":null,"parameters":null},[6,"D","Doors","IfcDoor",1,2,"T","F",[0,0,0],[1,1,1],{"a":1}]]})",
       ElementsAnchor{{{5, "W", "Walls", "IfcWall", {}, {}, {}, {}, {}, {}, json::JsonValue()},
                       {6, "D", "Doors", "IfcDoor", 1, 2, "T", "F", PointM{0, 0, 0},
                        PointM{1, 1, 1}, *json::parse_json_text(R"({"a":1})")}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto anchor = json::parse<Anchor>(c.text);
    ASSERT_TRUE(anchor.has_value()) << anchor.error().display();
    EXPECT_EQ(*anchor, c.expected);
    // The written text may differ from the input, for example when the input was an array, so the
    // check is that it parses to the same anchor again.
    auto again = json::to_json(*anchor, json::JsonLayout::Compact);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(json::parse<Anchor>(*again), anchor);
  }
  // Empty lists are written as [] and not left out, and the integers given for the corners come
  // out as 0.0 and 1.0.
  EXPECT_EQ(
      *json::to_json(Anchor{AreaAnchor{{0, 0, 0}, {1, 1, 1}, {}, {}}}, json::JsonLayout::Compact),
      R"({"kind":"area","min_m":[0.0,0.0,0.0],"max_m":[1.0,1.0,1.0],"polygon_m":[],"element_ids":[]})");
}

TEST(ReviewIssueTest, MalformedAnchorsFailWithTheirMessage) {
  // A bad tag is reported where it stands: in the first case "Area" fills columns 9 to 14, and the
  // error names 14. Errors in the other members of an object are reported at its closing brace:
  // the two-number min_m ends at column 28, yet the message says 45, the last column.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"kind":"Area"})",
       "unknown variant `Area`, expected one of `linked_element`, `elements`, `area` at line 1 "
       "column 14"},
      {R"({"kind":"area","min_m":[0,0,0],"kind":"area"})",
       "duplicate field `kind` at line 1 column 37"},
      {R"({"kind":1})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"([])", "missing field `kind` at line 1 column 2"},
      {R"({"min_m":[0,0,0]})", "missing field `kind` at line 1 column 17"},
      {R"("area")",
       "invalid type: string \"area\", expected internally tagged enum Anchor at line 1 column 6"},
      {R"({"kind":"area","max_m":[1,1,1]})", "missing field `min_m` at line 1 column 31"},
      {R"({"kind":"area","min_m":[0,0],"max_m":[1,1,1]})",
       "invalid length 2, expected an array of length 3 at line 1 column 45"},
      {R"({"kind":"area","min_m":[0,0,0,0],"max_m":[1,1,1]})",
       "trailing characters at line 1 column 49"},
      {R"({"kind":"area","min_m":[0,0,0],"min_m":[0,0,0],"max_m":[1,1,1]})",
       "duplicate field `min_m` at line 1 column 63"},
      {R"(["elements"])",
       "invalid length 0, expected struct variant Anchor::Elements with 1 element at line 1 column "
       "12"},
      {R"({"kind":"elements","elements":[{"id":1.5}]})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 43"},
      {R"({"kind":"elements","elements":[{"id":1,"name":"n","category":"c","ifc":"i"}]})",
       "missing field `parameters` at line 1 column 77"},
  };
  for (const auto& [text, message] : cases) {
    auto anchor = json::parse<Anchor>(text);
    ASSERT_FALSE(anchor.has_value()) << text;
    EXPECT_EQ(anchor.error().display(), message) << text;
  }
}

TEST(ReviewIssueTest, ViewContextForms) {
  // The integer 3 reads as the double 3.0. The missing view_id, level_id, level_name and camera
  // read as none and are written back as null, whereas a missing axes is an error.
  auto view =
      json::parse<ViewContext>(R"({"kind":"3d","name":"V","level_elevation_m":3,"axes":[]})");
  ASSERT_TRUE(view.has_value()) << view.error().display();
  EXPECT_EQ(view->level_elevation_m, 3.0);
  EXPECT_FALSE(view->camera.has_value());
  EXPECT_EQ(*json::to_json(*view, json::JsonLayout::Compact),
            R"({"kind":"3d","name":"V","view_id":null,"level_id":null,"level_name":null,)"
            R"("level_elevation_m":3.0,"axes":[],"camera":null})");
  EXPECT_EQ(json::parse<ViewContext>(R"({"kind":"3d","name":"V"})").error().display(),
            "missing field `axes` at line 1 column 24");
}

TEST(ReviewIssueTest, MalformedIssuesFailWithTheirMessage) {
  std::string issue(kIssueText);
  // Swaps the first match in a copy of the golden text. The searched part must occur in it:
  // otherwise find gives npos and replace throws std::out_of_range.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = issue;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Columns count bytes, not letters: the 13 Cyrillic letters of the text take two bytes each,
  // which is how 1.5e12 comes to end at column 441. The array case holds nine elements, but the
  // message says 10, because the tenth, claim_document_token, has a default and model_revision is
  // the first one truly missing.
  const std::pair<std::string, const char*> cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {replaced(R"("status":"queued")", R"("status":"Queued")"),
       "unknown variant `Queued`, expected one of `draft`, `queued`, `processing`, `applied`, "
       "`rejected` at line 1 column 37"},
      {replaced(R"("status":"queued")", R"("status":{"draft":1})"),
       "invalid type: integer `1`, expected unit at line 1 column 39"},
      {replaced(R"("version":2)", R"("id":2)"), "duplicate field `id` at line 1 column 12"},
      {replaced(R"("created_ms":1765000000000)", R"("created_ms":1.5e12)"),
       "invalid type: floating point `1500000000000.0`, expected u64 at line 1 column 441"},
      {R"([1,2,"draft","t","text",["elements",[]],["plan","P",null,null,null,null,[],null],"s","d"])",
       "invalid length 10, expected struct Issue with 14 elements at line 1 column 89"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = json::parse<Issue>(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().display(), message) << text;
  }
  // A status may also be given as an object with the variant as its key, provided the value is
  // null; the case with 1 above is refused.
  auto draft = json::parse<Issue>(replaced(R"("status":"queued")", R"("status":{"draft":null})"));
  ASSERT_TRUE(draft.has_value()) << draft.error().display();
  EXPECT_EQ(draft->status, IssueStatus::Draft);
}

// Keeps schema_version at 1 although it holds a claim, so writing it exercises the correction to
// 2. The rest is consistent: next_id 3 lies just above the last id, and the claim on issue 2 has
// that issue's version and finds it processing.
Database sample_database() {
  Database db = new_review_database("model-1");
  db.next_id = 3;
  db.issues.push_back(sample_issue());
  Issue processing = sample_issue();
  processing.id = 2;
  processing.status = IssueStatus::Processing;
  processing.claim_document_token = "doc2";
  processing.result = "done";
  db.issues.push_back(processing);
  ProtectedClaim claim{2, {}};
  // The bytes run 0, 8, 16 up to 31 * 8 = 248, so they differ from each other and still fit in a
  // byte.
  for (std::size_t i = 0; i < 32; ++i) claim.digest[i] = static_cast<std::uint8_t>(i * 8);
  db.protected_claims[2] = claim;
  return db;
}

TEST(ReviewHistoryTest, DocumentReadsBackAndPythonAgrees) {
  const std::string text = write_review_database(sample_database());
  EXPECT_EQ(text.back(), '\n');
  // The first 61 characters end right after the next_id key, which shows that nothing is written
  // between model_id and next_id when adopted_from is unset.
  EXPECT_EQ(text.substr(0, 61),
            "{\n  \"schema_version\": 2,\n  \"model_id\": \"model-1\",\n  \"next_id\"");
  auto back = parse_review_database(text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  // The sample still says version 1, so the expected copy needs the number the writer put in the
  // text.
  Database expected = sample_database();
  expected.schema_version = 2;
  EXPECT_EQ(*back, expected);
  EXPECT_TRUE(valid_review_history(*back, "model-1"));

  // Reads the text by Python's rules as a second opinion. The claim's integer id has become the
  // string key "2", and its digest is a list of numbers.
  const std::string python = json::python_json_reading(text);
  EXPECT_NE(python.find(R"("protected_claims":{"2":{"digest":[0,8,16,)"), std::string::npos)
      << python;
  EXPECT_NE(python.find(R"("claim_document_token":"doc2")"), std::string::npos);
  EXPECT_EQ(python.find("adopted_from"), std::string::npos);

  Database empty = new_review_database("m");
  // Without claims the version is 1 and protected_claims is absent, while the empty issues list is
  // still written.
  EXPECT_EQ(write_review_database(empty),
            "{\n  \"schema_version\": 1,\n  \"model_id\": \"m\",\n  \"next_id\": 1,\n  \"issues\": "
            "[]\n}\n");
}

TEST(ReviewHistoryTest, ClaimsAndDigests) {
  // The digest holds nothing but 62 spaces between its brackets, so it is an empty array, and the
  // whole history is refused with it.
  auto claims = parse_review_database(
      R"({"schema_version":2,"model_id":"m","next_id":9,"issues":[],"protected_claims":)"
      R"({"7":{"version":1,"digest":[)" +
      std::string(31 * 2, ' ') + R"(]}}})");
  ASSERT_FALSE(claims.has_value());
  const std::string digest31 = "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]";
  EXPECT_EQ(
      json::parse<ProtectedClaim>(R"({"version":1,"digest":)" + digest31 + "}").error().message,
      "invalid length 31, expected an array of length 32");
  std::string digest32 = digest31;
  // Inserting after the opening bracket brings the list to 32 numbers, so the length is right and
  // the failure comes from 256, one more than a byte holds.
  digest32.insert(1, "256,");
  EXPECT_EQ(
      json::parse<ProtectedClaim>(R"({"version":1,"digest":)" + digest32 + "}").error().message,
      "invalid value: integer `256`, expected u8");
  std::string ok = digest31;
  ok.insert(1, "2,");
  // Key 7 occurs twice, each time with a full digest of 32 numbers. This is no error, unlike a
  // repeated struct member: the later entry replaces the earlier one, so a single claim with
  // version 5 remains.
  auto twice = parse_review_database(
      R"({"schema_version":2,"model_id":"m","next_id":9,"issues":[],"protected_claims":)"
      R"({"7":{"version":1,"digest":)" +
      digest31.substr(0, 1) + "0," + digest31.substr(1) + R"(},"7":{"version":5,"digest":)" + ok +
      "}}}");
  ASSERT_TRUE(twice.has_value()) << twice.error().display();
  ASSERT_EQ(twice->protected_claims.size(), 1u);
  EXPECT_EQ(twice->protected_claims.at(7).version, 5u);
}

TEST(ReviewHistoryTest, StoreRefusesHistoriesThatBreakTheRules) {
  struct Case {
    const char* what;
    void (*change)(Database&);
  };
  // Each change breaks a history that was valid before. Version 0 is set on the first issue, which
  // has no claim, so the claim check cannot be what refuses it. Setting next_id to 2 puts issue 2
  // out of range.
  const Case cases[] = {
      {"ids out of order", [](Database& d) { std::swap(d.issues[0], d.issues[1]); }},
      {"claim on a queued issue", [](Database& d) { d.issues[1].status = IssueStatus::Queued; }},
      {"claim of another version", [](Database& d) { d.protected_claims[2].version = 9; }},
      {"version 1 with a claim", [](Database& d) { d.schema_version = 1; }},
      {"id at next_id", [](Database& d) { d.next_id = 2; }},
      {"next_id 0", [](Database& d) { d.next_id = 0; }},
      {"version 0", [](Database& d) { d.issues[0].version = 0; }},
      {"other model", [](Database& d) { d.model_id = "model-2"; }},
  };
  Database good = sample_database();
  // The sample comes with version 1 and a claim, which is itself invalid; without this line the
  // cases below would be refused whatever they change.
  good.schema_version = 2;
  EXPECT_TRUE(valid_review_history(good, "model-1"));
  for (const Case& c : cases) {
    Database d = good;
    c.change(d);
    EXPECT_FALSE(valid_review_history(d, "model-1")) << c.what;
  }
}

TEST(ReviewHistoryTest, LoadReportsAndKeepsTheFile) {
  // The process id keeps test runs at the same time apart, and clearing the directory first
  // removes what a stopped run with the same id left behind.
  const fs::path dir = fs::temp_directory_path() / ("dorvek_review_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "model-1.review.json";
  // Not even the directory exists yet, and loading still answers with a new history.
  auto fresh = load_review_history(file, "model-1");
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  EXPECT_EQ(*fresh, new_review_database("model-1"));

  // The directory was removed above, so this also shows that saving creates it.
  ASSERT_TRUE(save_review_history(file, sample_database()).has_value());
  auto loaded = load_review_history(file, "model-1");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->issues.size(), 2u);
  // The file parses well; it is the model id in it that does not match, hence "Invalid" and not
  // "Cannot read".
  EXPECT_EQ(load_review_history(file, "model-2").error(),
            "Invalid review history in " + file.string() + ".");

  // The cut-off text is 19 bytes long, and the error names column 19, where the input ended.
  std::ofstream(file, std::ios::trunc) << "{\"schema_version\":1";
  EXPECT_EQ(load_review_history(file, "model-1").error(),
            "Cannot read review history from " + file.string() +
                ": EOF while parsing an object at line 1 column 19");
  EXPECT_TRUE(fs::exists(file));

  // A history that cannot be read at all says why, and nothing replaces it.
  fs::remove(file);
  // A directory at the path exists but cannot be read as a file, so the load must fail and not
  // start a new history.
  fs::create_directories(file);
  EXPECT_EQ(load_review_history(file, "model-1").error(),
            "Cannot read review history from " + file.string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(file));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
