/*
 * Checks id parsing, the building of requests and the choice between refusals and operations. The
 * first two tests work on values alone; the others use a fixture that puts small files in a
 * temporary folder, since the check opens the paths it is given. Expected refusals are Russian
 * literals, so the fixture sets the language first.
 */
#include "src/app/native_elements/native_element_request.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(NativeElementRequestTest, TypedIdsAreSigned64BitDecimalsWithOneOptionalSign) {
  // The two long numbers sit on either side of the limit: 9223372036854775807 is the largest
  // signed 64-bit value, and one more must give none instead of wrapping round.
  struct Case {
    const char* text;
    std::optional<std::int64_t> id;
  } cases[] = {
      {"  354975 ", 354975},
      {"+12", 12},
      {"-80000001", -80000001},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  // The text is streamed so that a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(parse_element_id(c.text), c.id) << c.text;
}

// The button gives no request until the inputs are there; the wall id is the
// host's to ask for, so that the user is told what is missing.
TEST(NativeElementRequestTest, TheWindowPostsARequestOnlyWhenItsInputsAreThere) {
  // The default kind is Door, so the id text is the one input this form lacks.
  NativeRevisionForm door;
  door.new_element_id_text = "900001";
  auto request = native_element_request(door);
  ASSERT_TRUE(request);
  // Refers into request, which is assigned again below; read it before that.
  const auto& from = std::get<FromRevision>(*request);
  EXPECT_EQ(from.new_element_id, 900001);
  EXPECT_EQ(from.wall_id, std::nullopt);
  EXPECT_FALSE(from.along_wall);

  NativeRevisionForm along = door;
  along.wall_id_text = "-7";
  along.along_wall = true;
  // The distance still has its default of 0, which is refused because it must be above zero.
  EXPECT_FALSE(native_element_request(along)) << "a distance of 0 along the wall";
  // 914.4 mm, which at 304.8 mm to the foot comes out as 3 ft.
  along.distance_mm = 304.8 * 3;
  request = native_element_request(along);
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<FromRevision>(*request).wall_id, -7);
  EXPECT_DOUBLE_EQ(std::get<FromRevision>(*request).distance_ft, 3.0);

  // Copied from the form with a wall id, the along-wall flag and a distance, to show that a roof
  // request carries none of the wall fields over.
  NativeRevisionForm roof = along;
  roof.kind = NativeElementKind::RoofFromRevision;
  request = native_element_request(roof);
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<FromRevision>(*request).wall_id, std::nullopt) << "a roof takes no wall";
  EXPECT_FALSE(std::get<FromRevision>(*request).along_wall);

  NativeRevisionForm no_id = door;
  no_id.new_element_id_text = "x";
  EXPECT_FALSE(native_element_request(no_id));
  // Keeps the valid id, so that the kind alone causes the refusal.
  NativeRevisionForm floor = door;
  floor.kind = NativeElementKind::Floor;
  EXPECT_FALSE(native_element_request(floor)) << "floors are not learned from revisions";

  // No new element id is typed: the witness path does not ask for one. 609.6 mm is 2 ft.
  NativeRevisionForm witness;
  witness.kind = NativeElementKind::Window;
  witness.use_session_witness = true;
  witness.along_wall = true;
  witness.distance_mm = 609.6;
  request = native_element_request(witness);
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<PlaceOpening>(*request).kind, NativeElementKind::Window);
  EXPECT_DOUBLE_EQ(std::get<PlaceOpening>(*request).distance_ft, 2.0);
}

// Gives each test its own set of four readable files and removes the folder afterwards. Tests
// build paths with path(), which does not create anything, so a name outside the four stands for a
// missing file.
class NativeRevisionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("native_revision_check_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The content is no real revision, which is enough because the check does not parse it. Each
    // stream is a temporary, closed and flushed at the end of its statement.
    for (const char* name : {"before.rvt", "after.rvt", "s2.rvt", "s3.rvt"})
      std::ofstream(folder_ / name) << "revision";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(NativeRevisionCheckTest, EachRefusalComesInTheWindowsOrderAndEachOperationIsChosen) {
  const NativeProjectFacts project_2023{true, 2023u, "rvt", false};
  NativeRevisionForm full;
  full.revision_before = path("before.rvt");
  full.revision_with_element = path("after.rvt");
  full.sample_2 = path("s2.rvt");
  full.sample_3 = path("s3.rvt");
  // Values follow the order of the fields: wall 42, not along the wall, distance 0, new element
  // 900001. The requests below are copies with one aspect changed.
  const FromRevision door{std::int64_t{42}, false, 0, 900001, NativeElementKind::Door};
  FromRevision along = door;
  along.along_wall = true;
  along.distance_ft = 2;
  FromRevision no_wall = door;
  no_wall.wall_id.reset();
  FromRevision roof = no_wall;
  roof.kind = NativeElementKind::RoofFromRevision;
  const PlaceOpening place_door{2, NativeElementKind::Door};
  // A null library witness will do here, as the check compares the kind and does not follow the
  // pointer.
  const OpeningWitness door_witness{42, 77, NativeElementKind::Door, nullptr};
  const OpeningWitness window_witness{42, 77, NativeElementKind::Window, nullptr};
  const std::string missing = path("gone.rvt");

  using Result = std::expected<NativeRevisionOperation, std::string>;
  struct Case {
    const char* what;
    NativeProjectFacts project;
    NativeElementRequest request;
    NativeRevisionForm form;
    std::optional<OpeningWitness> witness;
    Result result;
  };
  NativeRevisionForm no_before = full;
  no_before.revision_before.clear();
  NativeRevisionForm no_sample = full;
  no_sample.sample_3.clear();
  // The first path of the pair stays readable, so the refusal shows that the second is tried as
  // well.
  NativeRevisionForm unreadable = full;
  unreadable.revision_with_element = missing;
  NativeRevisionForm unreadable_sample = full;
  unreadable_sample.sample_2 = missing;
  // The system's text for a missing file, after the path and a line break.
  const std::string missing_text = missing + "\nNo such file or directory";
  NativeProjectFacts witness_present = project_2023;
  witness_present.witness_opening_present = true;
  // Where a row breaks more than one rule, the expected text shows which check comes first. The
  // two rows that place with a matching witness have an empty form, which proves that the revision
  // paths are not consulted for them.
  const Case cases[] = {
      {"no open project", {}, door, full, door_witness, std::unexpected("Нет открытого проекта")},
      {"a Revit 2019 project",
       {true, 2019u, "rvt", false},
       door,
       full,
       door_witness,
       std::unexpected("Откройте проект RVT 2023.")},
      {"a Revit 2023 family",
       {true, 2023u, "rfa", false},
       place_door,
       full,
       door_witness,
       std::unexpected("Откройте проект RVT 2023.")},
      {"a project of no known release",
       {true, std::nullopt, "rvt", false},
       roof,
       full,
       {},
       std::unexpected("Откройте проект RVT 2023.")},
      {"no witness",
       project_2023,
       place_door,
       full,
       {},
       std::unexpected("Привязка для этого типа проёма отсутствует.")},
      {"a door with a witness learned from windows", project_2023, place_door, full, window_witness,
       std::unexpected("Привязка для этого типа проёма отсутствует.")},
      {"the witness's sample still in the model",
       witness_present,
       place_door,
       {},
       door_witness,
       NativeRevisionOperation::PlaceCalibrated},
      {"the witness's sample deleted",
       project_2023,
       place_door,
       {},
       door_witness,
       NativeRevisionOperation::PlaceDirect},
      {"no revision before",
       project_2023,
       door,
       no_before,
       {},
       std::unexpected("Выберите обе ревизии.")},
      {"a revision that cannot be read",
       project_2023,
       door,
       unreadable,
       {},
       std::unexpected(missing_text)},
      {"a roof needs no wall id",
       project_2023,
       roof,
       full,
       {},
       NativeRevisionOperation::TransferRoof},
      {"a door without a wall id",
       project_2023,
       no_wall,
       full,
       {},
       std::unexpected("Укажите ID стены.")},
      {"a door from a revision pair",
       project_2023,
       door,
       full,
       {},
       NativeRevisionOperation::CreateFromRevision},
      {"a sample not chosen",
       project_2023,
       along,
       no_sample,
       {},
       std::unexpected("Выберите обе ревизии.")},
      {"a sample that cannot be read",
       project_2023,
       along,
       unreadable_sample,
       {},
       std::unexpected(missing_text)},
      {"three samples", project_2023, along, full, {}, NativeRevisionOperation::CalibrateThenPlace},
  };
  // Comparing whole expected objects covers both outcomes: an operation where a refusal was due
  // fails, and so does a refusal with another text.
  for (const Case& c : cases)
    EXPECT_EQ(check_native_revision_request(c.project, c.request, c.form, c.witness), c.result)
        << c.what;
}

// A folder or a FIFO named as a revision is refused before anything reads
// it, and the host never waits on a FIFO without a writer.
TEST_F(NativeRevisionCheckTest, ARevisionThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = path("pipe.rvt");
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& other : {fifo, folder_.string()}) {
    NativeRevisionForm form;
    // Readable, so the outcome rests on the second path.
    form.revision_before = path("before.rvt");
    form.revision_with_element = other;
    const auto checked = check_native_revision_request(
        {true, 2023u, "rvt", false},
        FromRevision{std::int64_t{42}, false, 0, 1, NativeElementKind::Window}, form, {});
    // Must stop the test here, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(checked) << other;
    // Just the path and the line break are compared, which leaves the wording after them open for
    // the folder and the FIFO.
    EXPECT_TRUE(checked.error().starts_with(other + "\n")) << checked.error();
  }
}

}  // namespace
}  // namespace dorvek
