/*
 * Merges the copies of one asset in a given order into a fresh scan, resolves them, and checks the
 * colour that results, the number of records read again and that nothing stays held. The held
 * places come from a walk over a small file built in memory, whose records do not decode with the
 * table used. A held copy therefore shows in the read count and never in the colour.
 */
#include "quelmar/grep_mesh/held_appearances.hpp"

#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/partitions/records_on_demand.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

constexpr std::int64_t kAsset = 7;
constexpr Colour kRed{200, 10, 10, 255};
constexpr Colour kBlue{10, 10, 200, 255};

// A copy merged in record order: a colour decoded at once, a decoded copy
// that gave none, or a held copy (whose body, of a class the table lacks,
// gives no colour when it is read).
struct Decoded {
  std::optional<Colour> colour;
};
// Carries nothing: its place is taken from the walk when the copy is merged.
struct Held {};
using Copy = std::variant<Decoded, Held>;

// Element records of a class no table below holds, in one frame.
RvtFile file_of_unknown_records() {
  std::vector<RecordSpec> records;
  for (std::uint64_t id = 1; id <= 4; ++id) records.push_back({id, record_body(40, 120, 3)});
  FrameSpec frame;
  frame.inflated = record_run(records, 4, false);
  const std::vector<FrameSpec> frames = {frame};
  const std::pair<std::string, Bytes> streams[] = {
      {"Partitions/1", build_partition(frames).payload}};
  return make_file(streams);
}

TEST(HeldAppearances, TheLastCopyThatGivesAColourDecidesAndOnlyWantedAssetsAreRead) {
  const RvtFile file = file_of_unknown_records();
  // Four places are met, enough for the two held copies that the longest case needs.
  const NotingWalk walk = walk_noting_records(file, "Partitions/1", 1 << 20, 4);
  ASSERT_EQ(walk.met.size(), 4u);
  testing::TableBuilder tables;
  tables.add("GRep", {});
  const auto table = std::make_shared<const ClassTable>(tables.build());
  const struct {
    const char* what;
    std::vector<Copy> copies;
    bool wanted;  // a material takes the asset's colour
    std::optional<Colour> colour;
    std::size_t read;  // held copies read again
  } cases[] = {
      {"decoded alone", {Decoded{kRed}}, true, kRed, 0},
      {"a later decoded copy", {Decoded{kRed}, Decoded{kBlue}}, true, kBlue, 0},
      {"a later copy of no colour", {Decoded{kRed}, Decoded{}}, true, kRed, 0},
      {"held after a decoded one", {Decoded{kRed}, Held{}}, true, kRed, 1},
      {"decoded after a held one", {Held{}, Decoded{kBlue}}, true, kBlue, 0},
      {"held copies only", {Held{}, Held{}}, true, std::nullopt, 2},
      {"held and not wanted", {Decoded{kRed}, Held{}}, false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto scan = GeometryScan::create(table);
    ASSERT_TRUE(scan) << c.what;
    MaterialRecord material;
    material.id = 900;
    material.asset_id = kAsset;
    material.own = {0, 0, 0, 255};
    material.use_render_appearance = true;
    // The one field that differs between a wanted and an unwanted asset; the read counts below
    // rest on `takes_asset_colour` telling the two names apart.
    material.lower_name = c.wanted ? "paint" : "glass";
    scan->materials.push_back(material);
    // Steps through the places met, so two held copies in a case are two different records.
    std::size_t held = 0;
    for (const Copy& copy : c.copies) {
      if (const auto* decoded = std::get_if<Decoded>(&copy))
        merge_appearance_colour(*scan, kAsset, decoded->colour);
      else
        merge_held_appearance(*scan, kAsset, {walk.stream, walk.met[held++].place});
    }
    // Made anew for each case, so that its size counts the notes of that case alone.
    RecordsOnDemand records(file);
    resolve_held_appearances(*scan, records);
    const auto found = scan->appearance_colours.find(kAsset);
    // An unwanted asset counts as having no colour here, whatever the scan has for it, since no
    // material would show it.
    const std::optional<Colour> colour = found == scan->appearance_colours.end() || !c.wanted
                                             ? std::nullopt
                                             : std::optional(found->second);
    EXPECT_EQ(colour, c.colour) << c.what;
    // Copies are noted before any is read, so two held copies count as two, while a held copy
    // before a decoded blue is never noted.
    EXPECT_EQ(records.size(), c.read) << c.what;
    EXPECT_TRUE(scan->held_appearances.empty()) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
