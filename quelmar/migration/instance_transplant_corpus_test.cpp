// An instance carried between real revisions of one project: into its twin
// of the same release (whose schema and family streams are the source's) it
// goes and reads back there; every other pair is refused with its reason
// before anything is written.

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/family_instance_placement.hpp"
#include "quelmar/journal/sample_instance_test_support.hpp"
#include "quelmar/migration/instance_transplant.hpp"
#include "quelmar/migration/project_history.hpp"

namespace quelmar {
namespace {

RvtFile open_corpus(const char* name) {
  auto file = RvtFile::open_shared(SharedBytes(corpus::read_file_bytes(corpus::corpus_file(name))),
                                   ReadLimits{});
  EXPECT_TRUE(file) << name;
  return std::move(*file);
}

TEST(InstanceTransplantCorpus, RefusesRevisionsItCannotCarryBetween) {
  struct Case {
    const char* source;
    const char* target;
    double dx;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"2020_revit-walls_v20.rvt", "2020_revit-walls_v20-6bd109e9.rvt", nan,
       "Недопустимое смещение экземпляра."},
      {"2019_LittleHouse.rvt", "2023_Revit_2023.rvt", 1,
       "Требуется ревизия того же проекта с общей историей."},
      {"2023_02-03_OfficeLayout.rvt", "2026_02-03_OfficeLayout.rvt", 1,
       "Ревизии разных выпусков Revit (2023 и 2026)"},
      {"2023_Revit_2023.rvt", "2023_Revit_2023-7ce73910.rvt", 1,
       "Схема или определения загруженных семейств различаются: Global/ContentDocuments."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " → " + c.target);
    const RvtFile source = open_corpus(c.source);
    const RvtFile target = open_corpus(c.target);
    const auto moved = transplant_instance_same_release(source, target, 1, c.dx, 0);
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().find(c.text), std::string::npos) << moved.error();
  }
}

// Every pair of corpus projects of one release and one history whose schema
// and family streams agree (2020_revit-walls_v20 and its twin among them):
// the source's first instance the placement takes goes into the other and
// reads back there as an instance of the same type.
TEST(InstanceTransplantCorpus, AnInstanceGoesIntoItsTwinOfTheSameRelease) {
  std::map<std::pair<std::array<std::uint8_t, 16>, std::uint32_t>, std::vector<std::string>> groups;
  for (const std::string& name : corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    auto file = RvtFile::open_shared(
        SharedBytes(corpus::read_file_bytes(corpus::corpus_file(name))), ReadLimits{});
    if (!file) continue;
    if (auto history = read_project_history(*file))
      groups[{history->history_id, history->revit_year}].push_back(name);
  }
  int twins = 0, carried = 0;
  for (const auto& [key, names] : groups)
    for (const std::string& a : names)
      for (const std::string& b : names) {
        if (a == b) continue;
        SCOPED_TRACE(a + " → " + b);
        const RvtFile source = open_corpus(a.c_str());
        const RvtFile target = open_corpus(b.c_str());
        bool alike = true;
        for (const char* stream : kTransplantSharedStreams)
          alike = alike && source.read_payload(stream) == target.read_payload(stream);
        if (!alike) continue;
        ++twins;
        const auto instances = journal_testing::placeable_instances(source, 1);
        if (instances.empty()) continue;
        const auto moved =
            transplant_instance_same_release(source, target, instances.front(), 3.5, -2);
        ASSERT_TRUE(moved) << moved.error();
        auto written = RvtFile::open_shared(SharedBytes(moved->bytes), ReadLimits{});
        ASSERT_TRUE(written);
        const auto read = read_family_instance(*written, moved->id);
        ASSERT_TRUE(read) << read.error().display();
        const auto original = read_family_instance(source, instances.front());
        ASSERT_TRUE(original);
        EXPECT_EQ(read->type_id, original->type_id);
        ++carried;
      }
  ::testing::Test::RecordProperty("twins", twins);
  ::testing::Test::RecordProperty("carried", carried);
  EXPECT_GT(twins, 0) << "no same-release twins with equal schema and family streams";
  if (carried == 0) GTEST_SKIP() << "no twin's source holds an instance the placement takes";
}

// A revision saved apart from the one the instance comes from (the same
// project, release and streams): the copy goes in under a new id, of the
// source's type, moved by the offset asked for.
TEST(InstanceTransplantCorpus, AnInstanceGoesIntoAnotherRevisionMovedByItsOffset) {
  const char* name = "2020_revit-elements_v20.rvt";
  const RvtFile source = open_corpus(name);
  const RvtFile target = open_corpus(name);
  const auto instances = journal_testing::placeable_instances(source, 1);
  ASSERT_FALSE(instances.empty()) << "the project holds an instance the placement takes";
  const auto moved = transplant_instance_same_release(source, target, instances.front(), 3.5, -2);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_NE(moved->id, instances.front());
  auto written = RvtFile::open_shared(SharedBytes(moved->bytes), ReadLimits{});
  ASSERT_TRUE(written);
  const auto copy = read_family_instance(*written, moved->id);
  const auto original = read_family_instance(source, instances.front());
  ASSERT_TRUE(copy && original);
  EXPECT_EQ(copy->type_id, original->type_id);
  EXPECT_NEAR(copy->transform.origin[0] - original->transform.origin[0], 3.5, 1e-9);
  EXPECT_NEAR(copy->transform.origin[1] - original->transform.origin[1], -2, 1e-9);
  EXPECT_NEAR(copy->transform.origin[2], original->transform.origin[2], 1e-9);
}

}  // namespace
}  // namespace quelmar
