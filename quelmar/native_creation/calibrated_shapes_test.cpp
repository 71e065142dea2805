// The floor and roof writers' own checks: every bad request is refused
// with its text before the project is read, and a calibration table made
// of a real project's own records (its class table, and a type and level
// it stores) is what decides whether the project is taken: each departure
// from the entry gives its refusal, an entry that fits is the one used.

#include "quelmar/native_creation/calibrated_shapes.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kFloor = 2679;  // a rectangular floor of 2023_unwrapElement

// Read once and shared by the tests, so a writer that changed the bytes would upset the tests
// after it.
const SharedBytes& project() {
  static const SharedBytes bytes(
      corpus::read_file_bytes(corpus::corpus_file("2023_unwrapElement.rvt")));
  return bytes;
}

// The project's class table digest and its floor's type and level with
// their stored digests, as a lift records them.
struct OwnRecords {
  std::uint32_t class_digest = 0;
  std::int64_t type = 0, level = 0;
  std::vector<DefinitionDigest> definitions;
};

// Worked out on first use and kept. The checks in the lambda are EXPECT because it returns a
// value, and ASSERT needs a void function.
const OwnRecords& own_records() {
  static const OwnRecords own = [] {
    OwnRecords out;
    auto file = RvtFile::open_shared(project(), ReadLimits{});
    EXPECT_TRUE(file.has_value());
    auto classes = class_table(*file);
    EXPECT_TRUE(classes.has_value());
    const NativeRecordLookup lookup(*file, **classes);
    auto profile = read_native_floor_profile(lookup, kFloor);
    EXPECT_TRUE(profile.has_value());
    out.type = profile->profile.floor_type_id;
    out.level = profile->profile.level_id;
    out.class_digest = class_table_digest(*file).value();
    auto found = collect_definition_digests(lookup, {out.type, out.level}).value();
    // The order matters to the tests below: definitions[0] is the type and definitions[1] the
    // level, and the edited-type and edited-level cases pick them by index.
    for (const std::int64_t id : {out.type, out.level})
      out.definitions.push_back({id, found.at(id).crc});
    return out;
  }();
  return own;
}

// Fills in what create_rect_floor compares: type, level, class table digest and definitions.
// Unchanged, the entry fits the project, so a test changes one field to get one refusal; source is
// the name that comes back in the text for the entry used.
FloorCalibration floor_entry(std::string source) {
  const OwnRecords& own = own_records();
  FloorCalibration c;
  c.source = std::move(source);
  c.floor_type_id = own.type;
  c.level_id = own.level;
  c.prototype.class_table_digest = own.class_digest;
  c.prototype.definitions = own.definitions;
  return c;
}

// The floor's type id is used as the roof type. That works because create_rect_roof compares ids
// and checksums and does not ask what kind of element an id belongs to.
RoofCalibration roof_entry(std::string source, RoofForm form) {
  const OwnRecords& own = own_records();
  RoofCalibration c;
  c.source = std::move(source);
  c.form = form;
  c.roof_type_id = own.type;
  c.level_id = own.level;
  c.prototype.class_table_digest = own.class_digest;
  c.prototype.definitions = own.definitions;
  return c;
}

RectFloorRequest floor_request() {
  return {.level_id = own_records().level,
          .floor_type_id = own_records().type,
          .a = {0, 0},
          .b = {20, 10}};
}

// A 30 by 20 ft rectangle with a pitch of 30 passes the shape checks for each kind, the hip's
// ridge being 10 ft, so a case's own change is what gets refused.
RectRoofRequest roof_request(RoofKind kind) {
  return {.kind = kind,
          .level_id = own_records().level,
          .roof_type_id = own_records().type,
          .a = {0, 0},
          .b = {30, 20},
          .pitch_degrees = 30};
}

TEST(CalibratedShapes, BadFloorRequestsAreRefusedBeforeTheProjectIsRead) {
  struct Case {
    const char* what;
    RectFloorRequest request;
    std::string_view refusal;
  };
  const std::string_view rectangle = "invalid native floor rectangle";
  const std::string_view offset = "native floor offset must be between -10 and 10 metres";
  // Some bad values sit close to their limit: 0.0099 ft against 0.01, 32.8084 ft against 10 /
  // 0.3048 = 32.80839895. The NaN angle expects the rectangle's text because finiteness is tested
  // before the turn. The last case passes the shape checks and, with its ids still 0, ends at the
  // compatibility text.
  const Case cases[] = {
      {"NaN corner", {.a = {kNaN, 0}, .b = {10, 10}}, rectangle},
      {"corner at 1e9 ft", {.a = {0, 0}, .b = {1e9, 10}}, rectangle},
      {"corner past 100000 ft", {.a = {0, 0}, .b = {100000.0001, 10}}, rectangle},
      {"zero area", {.a = {5, 0}, .b = {5, 10}}, rectangle},
      {"side of 0.0099 ft", {.a = {0, 0}, .b = {0.0099, 10}}, rectangle},
      {"NaN angle", {.a = {0, 0}, .b = {10, 10}, .angle = kNaN}, rectangle},
      {"turned rectangle",
       {.a = {0, 0}, .b = {10, 10}, .angle = 0.5},
       "this native floor calibration takes only an axis-aligned rectangle"},
      {"NaN offset", {.a = {0, 0}, .b = {10, 10}, .offset = kNaN}, offset},
      {"offset of 1e9 ft", {.a = {0, 0}, .b = {10, 10}, .offset = 1e9}, offset},
      {"offset just past 10 m", {.a = {0, 0}, .b = {10, 10}, .offset = 32.8084}, offset},
      // At the limits the request is good: the project decides.
      {"side of 0.01 ft at 100000 ft",
       {.a = {0, -100000}, .b = {0.01, 100000}, .offset = 32.808398950131235},
       kFloorCompatibility},
  };
  // A copy of the bytes, since project() returns the very buffer handed to the writer and
  // comparing it with itself would prove nothing.
  const std::vector<std::uint8_t> before(project().span().begin(), project().span().end());
  for (const Case& c : cases) {
    auto made = create_rect_floor(project(), shipped_floor_calibrations(), c.request);
    ASSERT_FALSE(made) << c.what;
    EXPECT_EQ(made.error().text(), c.refusal) << c.what;
  }
  EXPECT_TRUE(std::ranges::equal(project().span(), before));
}

TEST(CalibratedShapes, BadRoofRequestsAreRefusedBeforeTheProjectIsRead) {
  struct Case {
    const char* what;
    RoofKind kind;
    // A case is a change to a good request rather than a request of its own, so it shows the one
    // field that matters.
    std::function<void(RectRoofRequest&)> change;
    std::string_view refusal;
  };
  const auto compatible = [](std::string_view word) {
    return std::string("native ") + std::string(word) +
           " roof creation requires a compatible Revit 2023 level, roof type, and class table";
  };
  // Named strings keep the texts alive: Case::refusal is a string_view and would dangle if it
  // viewed a temporary.
  const std::string gable_fits = compatible("gable"), flat_fits = compatible("flat"),
                    hip_fits = compatible("hip");
  // Pitches 15 and 55 are both accepted, as the range includes its ends, while 14.999 is not. The
  // accepted requests go on to the shipped table and are expected to find no entry of their form,
  // type and class table.
  const Case cases[] = {
      {"NaN corner", RoofKind::Gable, [](auto& r) { r.a[1] = kNaN; },
       "invalid native gable roof rectangle"},
      {"zero area", RoofKind::Flat, [](auto& r) { r.b[0] = r.a[0]; },
       "invalid native flat roof rectangle"},
      {"rotated rectangle", RoofKind::Hip, [](auto& r) { r.angle = 0.3; },
       "native hip roof needs an axis-parallel rectangle"},
      {"pitch 0", RoofKind::Gable, [](auto& r) { r.pitch_degrees = 0; },
       "native gable roof pitch must be between 15 and 55 degrees"},
      {"pitch 90", RoofKind::Hip, [](auto& r) { r.pitch_degrees = 90; },
       "native hip roof pitch must be between 15 and 55 degrees"},
      {"pitch NaN", RoofKind::Gable, [](auto& r) { r.pitch_degrees = kNaN; },
       "native gable roof pitch must be between 15 and 55 degrees"},
      {"pitch 14.999", RoofKind::Gable, [](auto& r) { r.pitch_degrees = 14.999; },
       "native gable roof pitch must be between 15 and 55 degrees"},
      {"offset of 1e9 ft", RoofKind::Flat, [](auto& r) { r.offset = 1e9; },
       "native flat roof offset must be between -10 and 10 metres"},
      {"hip ridge of 0.005 ft", RoofKind::Hip,
       [](auto& r) {
         // Sides of 20.005 and 20 ft differ by about 0.005, above the 1e-8 taken as rounding and
         // under the 0.01 a ridge needs.
         r.b = {20.005, 20};
       },
       "native hip roof requires a square or a ridge at least 0.01 foot long"},
      // Good requests, left to the project.
      {"pitch 15", RoofKind::Gable, [](auto& r) { r.pitch_degrees = 15; }, gable_fits},
      {"pitch 55", RoofKind::Hip, [](auto& r) { r.pitch_degrees = 55; }, hip_fits},
      {"square hip", RoofKind::Hip,
       [](auto& r) {
         r.b = {20, 20};
       },
       hip_fits},
      {"flat roof takes no pitch", RoofKind::Flat, [](auto& r) { r.pitch_degrees = 0; }, flat_fits},
  };
  const std::vector<std::uint8_t> before(project().span().begin(), project().span().end());
  for (const Case& c : cases) {
    RectRoofRequest request = roof_request(c.kind);
    c.change(request);
    auto made = create_rect_roof(project(), shipped_roof_calibrations(), request);
    ASSERT_FALSE(made) << c.what;
    EXPECT_EQ(made.error().text(), c.refusal) << c.what;
  }
  EXPECT_TRUE(std::ranges::equal(project().span(), before));
}

TEST(CalibratedShapes, TheFloorWriterTakesItsDefinitionsFromTheTable) {
  const OwnRecords& own = own_records();
  // The text for an entry that fits names the entry's source, which lets a case tell which of
  // several entries was used.
  const std::string fits =
      "native floor insertion from the calibration of fixture is not available";
  struct Case {
    const char* what;
    std::function<void(std::vector<FloorCalibration>&)> change;
    std::string refusal;
  };
  // Adding 1 to an id or flipping the lowest bit of a checksum gives another value whatever the
  // project stores. The edited-level case expects the type's id first and the level's second,
  // because the error is filed under the requested floor type whichever definition departs.
  const Case cases[] = {
      {"the project's own records", [](auto&) {}, fits},
      {"another level", [](auto& t) { t[0].level_id += 1; }, std::string(kFloorCompatibility)},
      {"another type", [](auto& t) { t[0].floor_type_id += 1; }, std::string(kFloorCompatibility)},
      {"another class table", [](auto& t) { t[0].prototype.class_table_digest ^= 1; },
       "native floor prototype class table differs"},
      {"an edited type", [](auto& t) { t[0].prototype.definitions[0].crc ^= 1; },
       fmt::format("element {0}: native floor definition {0} differs", own.type)},
      {"an edited level", [](auto& t) { t[0].prototype.definitions[1].crc ^= 1; },
       fmt::format("element {}: native floor definition {} differs", own.type, own.level)},
      {"a definition the project lacks",
       [](auto& t) {
         // It goes after two definitions that match, so the check has to reach the third to find
         // it missing.
         t[0].prototype.definitions.push_back({99999999, 1});
       },
       fmt::format("element {}: native floor definition 99999999 is missing", own.type)},
      {"a second entry that fits",
       [](auto& t) {
         // The first entry still has the right ids and class table, so it survives the filters and
         // fails at its definitions; the search must then go on to the second.
         t[0].prototype.definitions[0].crc ^= 1;
         t.push_back(floor_entry("second"));
       },
       "native floor insertion from the calibration of second is not available"},
  };
  for (const Case& c : cases) {
    std::vector<FloorCalibration> table{floor_entry("fixture")};
    c.change(table);
    auto made = create_rect_floor(project(), table, floor_request());
    ASSERT_FALSE(made) << c.what;
    EXPECT_EQ(made.error().text(), c.refusal) << c.what;
  }
  // Another release is refused by the gate whatever the table holds.
  const SharedBytes other(
      corpus::read_file_bytes(corpus::corpus_file("2026_02-03_OfficeLayout.rvt")));
  // The entry and the request come from the first project, and neither's ids are compared, because
  // the gate runs straight after the file is opened.
  auto made = create_rect_floor(other, std::vector{floor_entry("fixture")}, floor_request());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), kFloorCreationGate);
}

TEST(CalibratedShapes, TheRoofWritersTakeTheirDefinitionsFromTheTable) {
  const OwnRecords& own = own_records();
  struct Case {
    const char* what;
    RoofKind kind;
    bool ridge_along_y;
    std::function<void(RoofCalibration&)> change;
    std::string refusal;
  };
  // The entry is a gable along x throughout, so a gable along y or a flat roof is refused by form
  // alone, with the same text as another class table. Another level has its own text because the
  // roof writer filters levels separately. A definition that differs is named by id, a missing one
  // is not.
  const Case cases[] = {
      {"gable along x", RoofKind::Gable, false, [](auto&) {},
       "native gable roof insertion from the calibration of fixture is not available"},
      {"gable along y from an entry along x", RoofKind::Gable, true, [](auto&) {},
       "native gable roof creation requires a compatible Revit 2023 level, roof type, and class "
       "table"},
      {"flat from a gable entry", RoofKind::Flat, false, [](auto&) {},
       "native flat roof creation requires a compatible Revit 2023 level, roof type, and class "
       "table"},
      {"another class table", RoofKind::Gable, false,
       [](auto& c) { c.prototype.class_table_digest ^= 1; },
       "native gable roof creation requires a compatible Revit 2023 level, roof type, and class "
       "table"},
      {"another level", RoofKind::Gable, false, [](auto& c) { c.level_id += 1; },
       "unsupported native gable roof level"},
      {"an edited level", RoofKind::Gable, false,
       [](auto& c) { c.prototype.definitions[1].crc ^= 1; },
       fmt::format("native gable roof prototype dependency {} differs", own.level)},
      {"a dependency the project lacks", RoofKind::Gable, false,
       [](auto& c) {
         c.prototype.definitions.push_back({99999999, 1});
       },
       "native gable roof prototype dependencies are missing"},
  };
  for (const Case& c : cases) {
    RoofCalibration entry = roof_entry("fixture", RoofForm::GableAlongX);
    c.change(entry);
    RectRoofRequest request = roof_request(c.kind);
    request.ridge_along_y = c.ridge_along_y;
    auto made = create_rect_roof(project(), std::vector{entry}, request);
    ASSERT_FALSE(made) << c.what;
    EXPECT_EQ(made.error().text(), c.refusal) << c.what;
  }
}

TEST(CalibratedShapes, StoredDefinitionsNameTheFirstDeparture) {
  // Each stored definition is a consistency flag and a checksum. The second has the checksum a
  // case asks for but a false flag, so the conflict must be reported although 20 equals 20.
  const std::map<std::int64_t, FoundDigest> found = {
      {1, {true, 10}}, {2, {false, 20}}, {3, {true, 30}}};
  struct Case {
    std::vector<DefinitionDigest> wanted;
    std::optional<std::string> departure;
  };
  // The departure reported is the first in the order wanted, not the lowest id: with 1, 4, 3 it is
  // the missing 4, before 3 with its 31 against 30 is reached.
  const Case cases[] = {
      {{{1, 10}, {3, 30}}, std::nullopt},
      {{{1, 10}, {2, 20}}, "d 2 has conflicting revisions"},
      {{{3, 31}, {4, 40}}, "d 3 differs"},
      {{{1, 10}, {4, 40}, {3, 31}}, "d 4 is missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(definition_mismatch(c.wanted, found, "d"), c.departure);
}

TEST(CalibratedShapes, PrototypeBodiesAreSplitOnlyFromWholeRecords) {
  std::vector<std::uint8_t> records;
  // Six bodies, the one at index k holding k bytes of value k, so that a body's size and content
  // both tell its index.
  for (std::uint8_t k = 0; k < 6; ++k)
    append_prototype_body(records, std::vector<std::uint8_t>(k, static_cast<std::uint8_t>(k)));
  // With three bodies to an element, the second of two elements has bodies 3, 4 and 5, which is
  // why the sizes are 3 and 5 and the last body starts with 5.
  const auto second = prototype_element_bodies(records, 1, 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)[0].size(), 3u);
  EXPECT_EQ((*second)[2].size(), 5u);
  EXPECT_EQ((*second)[2][0], 5);
  EXPECT_FALSE(prototype_element_bodies(records, 2, 2));  // no third element
  EXPECT_FALSE(prototype_element_bodies(records, 0, 3));  // too few bodies
  records.push_back(0);
  EXPECT_FALSE(prototype_element_bodies(records, 0, 2));  // a byte left over
  // Takes off the byte just added and two of the last body's five.
  records.resize(records.size() - 3);
  EXPECT_FALSE(prototype_element_bodies(records, 0, 2));  // the last body cut short
  std::vector<std::uint8_t> huge = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(prototype_element_bodies(huge, 0, 1));
}

}  // namespace
}  // namespace quelmar
