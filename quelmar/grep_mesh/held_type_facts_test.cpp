#include "quelmar/grep_mesh/held_type_facts.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/record_pass_support.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

// Type records of a real project that an open holds, where the walk met
// them, with what their bytes decode to there.
struct MetTypes {
  std::optional<RvtResult<RvtFile>> file;
  std::shared_ptr<const ClassTable> table;
  std::optional<std::uint16_t> wall_tag;
  std::shared_ptr<WalkedStream> stream;
  std::vector<RecordPlace> places;
  std::vector<TypeRecordFacts> decoded;  // from the walk's bytes
};

// The held records of the classes `kind` accepts (every held class by
// default).
using ClassKind = std::function<bool(const ClassTable&, std::uint16_t)>;

MetTypes met_types(const std::string& name, std::size_t most, const ClassKind& kind = {}) {
  MetTypes out;
  const auto path = corpus::corpus_file(name);
  if (!std::filesystem::exists(path)) return out;
  out.file.emplace(RvtFile::open_path(path.string()));
  if (!*out.file) return out;
  const RvtFile& file = **out.file;
  auto table = class_table(file);
  if (!table) return out;
  out.table = *table;
  auto scan = GeometryScan::create(out.table);
  if (!scan) return out;
  scan->hold_type_records({});
  out.wall_tag = scan->element_pass_tags.vwall;
  for (const std::string& stream : partition_stream_names(file)) {
    NotingWalk walk = walk_noting_records(file, stream, 64 << 10, element_id_width(*out.table));
    for (const MetRecord& met : walk.met) {
      if (met.body.size() < 2) continue;
      const RecordSpan whole{0, 0, met.body.size(), 0};
      const std::uint16_t tag = record_pass::record_tag(met.body, whole);
      if (!class_flag(scan->held_type_classes, tag) || (kind && !kind(*out.table, tag))) continue;
      auto facts = type_facts_of_body(*out.table, out.wall_tag, 1, met.body);
      // Types that give a name and information: a later copy then
      // replaces both. Of a kind asked for, any that gives a name.
      if (!facts || !facts->name || (!kind && !facts->info)) continue;
      out.places.push_back(met.place);
      out.decoded.push_back(std::move(*facts));
      if (out.places.size() == most) break;
    }
    if (!out.places.empty()) {
      out.stream = walk.stream;
      break;
    }
  }
  return out;
}

HeldTypeFacts::Reopen reopen_of(const std::string& name) {
  return [name] { return RvtFile::open_path(corpus::corpus_file(name).string()); };
}

constexpr const char* kProject = "2021_DeleteWalls2021.rvt";

// Copies of one type in record order: its facts decoded at once, or its
// `n`th met record held.
struct TypeAtOnce {
  TypeRecordFacts facts;
};
struct TypeHeld {
  std::size_t n;
};
using TypeCopy = std::variant<TypeAtOnce, TypeHeld>;

TEST(HeldTypeFacts, ACopyReadLaterGivesWhatItsBytesDecodedToAndTheLastGivenFactWins) {
  const MetTypes met = met_types(kProject, 2);
  if (!met.file) GTEST_SKIP() << kProject << " is not in the corpus";
  ASSERT_EQ(met.places.size(), 2u);
  const TypeRecordFacts& first = met.decoded[0];
  const TypeRecordFacts& second = met.decoded[1];
  const TypeRecordFacts family_only{std::nullopt, std::nullopt, std::nullopt, 77};
  TypeRecordFacts second_of_family = second;
  second_of_family.family = 77;
  TypeRecordFacts second_over_first = second;
  if (!second.family) second_over_first.family = first.family;
  if (!second.type_params) second_over_first.type_params = first.type_params;
  TypeRecordFacts renamed = first;
  renamed.name = "renamed";
  const struct {
    const char* what;
    std::vector<TypeCopy> copies;
    TypeRecordFacts expected;
  } cases[] = {
      {"held alone", {TypeHeld{0}}, first},
      {"a later held copy", {TypeHeld{0}, TypeHeld{1}}, second_over_first},
      {"held after one decoded at once", {TypeAtOnce{renamed}, TypeHeld{0}}, first},
      {"a later copy that gives one fact",
       {TypeHeld{1}, TypeAtOnce{family_only}},
       second_of_family},
      {"a held copy that gives no family keeps it",
       {TypeAtOnce{family_only}, TypeHeld{1}},
       second.family ? second : second_of_family},
  };
  for (const auto& c : cases) {
    HeldTypeCopies copies;
    for (const TypeCopy& copy : c.copies) {
      if (const auto* at_once = std::get_if<TypeAtOnce>(&copy))
        copies[5].emplace_back(std::make_shared<const TypeRecordFacts>(at_once->facts));
      else
        copies[5].emplace_back(
            StreamRecordPlace{met.stream, met.places[std::get<TypeHeld>(copy).n]});
    }
    const HeldTypeFacts held(reopen_of(kProject), met.table, met.wall_tag, std::move(copies));
    EXPECT_TRUE(held.holds(5)) << c.what;
    EXPECT_FALSE(held.holds(6)) << c.what;
    EXPECT_EQ(held.facts(6), nullptr) << c.what;
    const TypeRecordFacts* facts = held.facts(5);
    ASSERT_NE(facts, nullptr) << c.what;
    EXPECT_EQ(*facts, c.expected) << c.what;
    EXPECT_EQ(held.unread(), 0u) << c.what;
  }
}

ClassKind derived_from(std::string base) {
  return [base](const ClassTable& table, std::uint16_t tag) {
    const auto of = table.tag_of(base);
    return of && table.derives_from(tag, *of);
  };
}

// Beside the style and system types: the views, the view types (whose
// roots the sheet census takes) and the families of a project, which give
// the open nothing but their roots.
TEST(HeldTypeFacts, AViewAViewTypeAndAFamilyReadLaterGiveWhatTheirBytesDecodedTo) {
  const struct { const char* base; } kinds[] = {{"DBView"}, {"DBViewType"}, {"Family"}};
  for (const auto& k : kinds) {
    const MetTypes met = met_types(kProject, 1, derived_from(k.base));
    if (!met.file) GTEST_SKIP() << kProject << " is not in the corpus";
    ASSERT_EQ(met.places.size(), 1u) << k.base << ": none held";
    HeldTypeCopies copies;
    copies[5].emplace_back(StreamRecordPlace{met.stream, met.places[0]});
    const HeldTypeFacts held(reopen_of(kProject), met.table, met.wall_tag, std::move(copies));
    const TypeRecordFacts* facts = held.facts(5);
    ASSERT_NE(facts, nullptr) << k.base;
    EXPECT_EQ(*facts, met.decoded[0]) << k.base;
    EXPECT_EQ(held.unread(), 0u) << k.base;
  }
}

// What the open reads of a class's records decides whether it may hold
// them: the masses a 3D view shows, a datum's elevation, a phase's name, a
// family type (asked for by every placed element), and in a family
// document the names of its families.
TEST(HeldTypeFacts, ClassesWhoseRecordsGiveTheOpenMoreThanTheirRootsAreNotHeld) {
  const auto path = corpus::corpus_file(kProject);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << kProject << " is not in the corpus";
  auto file = RvtFile::open_path(path.string());
  ASSERT_TRUE(file);
  auto table = class_table(*file);
  ASSERT_TRUE(table);
  const struct {
    const char* name;
    bool family_document;
    bool held;
  } cases[] = {
      {"DBViewPlan", false, true},    {"DBViewSection", false, true},
      {"DBViewType", false, true},    {"Family", false, true},
      {"Family", true, false},        {"DBView3d", false, false},
      {"FamilySymbol", false, false}, {"Level", false, false},
      {"ProjectPhase", false, false}, {"BasicWallType", false, false},
  };
  for (const auto& c : cases) {
    auto scan = GeometryScan::create(*table);
    ASSERT_TRUE(scan);
    if (c.family_document) scan->family_document = FamilyDocument{};
    scan->hold_type_records({});
    const auto tag = (*table)->tag_of(c.name);
    ASSERT_TRUE(tag) << c.name;
    EXPECT_EQ(class_flag(scan->held_type_classes, *tag), c.held)
        << c.name << (c.family_document ? " in a family document" : "");
  }
}

TEST(HeldTypeFacts, TwoThreadsAskingAtOnceGetTheOneReadOfEachType) {
  const MetTypes met = met_types(kProject, 40);
  if (!met.file) GTEST_SKIP() << kProject << " is not in the corpus";
  ASSERT_GE(met.places.size(), 2u);
  HeldTypeCopies copies;
  for (std::size_t k = 0; k < met.places.size(); ++k)
    copies[static_cast<std::int64_t>(k + 1)].emplace_back(
        StreamRecordPlace{met.stream, met.places[k]});
  const HeldTypeFacts held(reopen_of(kProject), met.table, met.wall_tag, std::move(copies));
  const std::size_t n = met.places.size();
  std::vector<const TypeRecordFacts*> forward(n), backward(n);
  std::thread one([&] {
    for (std::size_t k = 0; k < n; ++k) forward[k] = held.facts(static_cast<std::int64_t>(k + 1));
  });
  std::thread other([&] {
    for (std::size_t k = n; k-- > 0;) backward[k] = held.facts(static_cast<std::int64_t>(k + 1));
  });
  one.join();
  other.join();
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_NE(forward[k], nullptr) << k;
    EXPECT_EQ(forward[k], backward[k]) << k;  // read once, kept
    EXPECT_EQ(*forward[k], met.decoded[k]) << k;
  }
  EXPECT_EQ(held.unread(), 0u);
}

// A held copy whose file no longer opens, or no longer holds the frames the
// walk inflated (another file in its place), gives nothing: a copy decoded
// at once still stands, and every copy that did not read is counted.
TEST(HeldTypeFacts, ACopyThatNoLongerReadsGivesNothingAndIsCounted) {
  const MetTypes met = met_types(kProject, 3);
  if (!met.file) GTEST_SKIP() << kProject << " is not in the corpus";
  ASSERT_EQ(met.places.size(), 3u);
  const TypeRecordFacts family_only{std::nullopt, std::nullopt, std::nullopt, 77};
  const struct {
    const char* what;
    HeldTypeFacts::Reopen reopen;
  } cases[] = {
      {"the file does not open",
       [] { return RvtResult<RvtFile>(fail(RvtError::malformed("gone"))); }},
      {"another file", reopen_of("2021_Floor.rvt")},
  };
  for (const auto& c : cases) {
    HeldTypeCopies copies;
    copies[1].emplace_back(StreamRecordPlace{met.stream, met.places[0]});
    copies[2].emplace_back(std::make_shared<const TypeRecordFacts>(family_only));
    copies[2].emplace_back(StreamRecordPlace{met.stream, met.places[1]});
    // Past the end of its run: no record lies there in any file.
    RecordPlace beyond = met.places[2];
    beyond.in_run += std::uint64_t{1} << 40;
    copies[3].emplace_back(StreamRecordPlace{met.stream, beyond});
    const HeldTypeFacts held(c.reopen, met.table, met.wall_tag, std::move(copies));
    held.read_all();
    EXPECT_EQ(held.facts(1), nullptr) << c.what;
    const TypeRecordFacts* kept = held.facts(2);
    ASSERT_NE(kept, nullptr) << c.what;
    EXPECT_EQ(*kept, family_only) << c.what;
    EXPECT_EQ(held.facts(3), nullptr) << c.what;
    EXPECT_EQ(held.unread(), 3u) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
