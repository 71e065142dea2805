#include "src/app/native_elements/native_element_write.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

class NativeElementWriteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    folder_ = fs::temp_directory_path() /
              ("native_element_write_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::string written(const char* name, std::string_view text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  fs::path folder_;
};

const FromRevision kDoor{std::int64_t{42}, false, 0, 900001, NativeElementKind::Door};

FromRevision along_the_wall(NativeElementKind kind) {
  FromRevision along = kDoor;
  along.kind = kind;
  along.along_wall = true;
  along.distance_ft = 2;
  return along;
}

// Refusals before any library writer runs: each in the window's words, in
// bounded time, and with no witness learned.
TEST_F(NativeElementWriteFiles, RefusesWhatNoWriterTakesAndRevisionsItCannotRead) {
  NativeRevisionForm form;
  form.revision_before = written("before.rvt", "not a revision");
  form.revision_with_element = written("after.rvt", "not a revision");
  form.sample_2 = written("s2.rvt", "x");
  form.sample_3 = path("gone.rvt");
  const std::string fifo = path("pipe.rvt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  NativeRevisionForm piped = form;
  piped.revision_with_element = fifo;
  FromRevision roof = kDoor;
  roof.kind = NativeElementKind::RoofFromRevision;
  roof.wall_id.reset();
  FromRevision no_wall = kDoor;
  no_wall.wall_id.reset();
  const OpeningWitness unlearned{42, 77, NativeElementKind::Door, nullptr};
  struct Case {
    const char* what;
    NativeRevisionOperation operation;
    NativeElementRequest request;
    NativeRevisionForm form;
    std::optional<OpeningWitness> witness;
    std::string refusal;
  };
  const Case cases[] = {
      {"a roof into bytes that are no project",
       NativeRevisionOperation::TransferRoof,
       roof,
       form,
       {},
       quelmar::RvtError::not_revit_file().display()},
      {"no wall id",
       NativeRevisionOperation::CreateFromRevision,
       no_wall,
       form,
       {},
       "Укажите ID стены."},
      {"a witness of nothing learned", NativeRevisionOperation::PlaceDirect,
       PlaceOpening{2, NativeElementKind::Door}, form, unlearned,
       "Привязка для этого типа проёма отсутствует."},
      {"no witness",
       NativeRevisionOperation::PlaceCalibrated,
       PlaceOpening{2, NativeElementKind::Door},
       form,
       {},
       "Привязка для этого типа проёма отсутствует."},
      {"a sample gone since the check",
       NativeRevisionOperation::CalibrateThenPlace,
       along_the_wall(NativeElementKind::Door),
       form,
       {},
       form.sample_3 + "\nNo such file or directory"},
  };
  for (const Case& c : cases) {
    const auto got =
        write_native_element_copy({1, 2, 3}, c.operation, c.request, c.form, c.witness);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), c.refusal) << c.what;
  }
  // A revision past 2 GiB is refused before it is read (the file is sparse).
  NativeRevisionForm huge = form;
  huge.revision_before = path("huge.rvt");
  { std::ofstream(huge.revision_before, std::ios::binary).put('\0'); }
  fs::resize_file(huge.revision_before, (std::uint64_t{2} << 30) + 1);
  const auto refused =
      write_native_element_copy({}, NativeRevisionOperation::CreateFromRevision, kDoor, huge, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), huge.revision_before + "\nПревышен допустимый размер RVT.");

  // A FIFO put in a revision's place after the check is not waited on.
  const auto got =
      write_native_element_copy({}, NativeRevisionOperation::CreateFromRevision, kDoor, piped, {});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with(fifo + "\n")) << got.error();
}

// Real projects: the writers' own refusals reach the window as they say
// them, without the error kind's lead-in, for every request the window
// sends to a writer. No Revit 2023 project with a door or window exists to
// make a real revision pair from, so the revisions of a project that hosts
// one are refused by the writers' gate.
TEST(NativeElementWriteCorpus, TheWritersRefusalsReachTheWindowAsTheySayThem) {
  const auto read = [](const char* name) {
    return quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  };
  const std::string hosting = quelmar::corpus::corpus_file("2019_LittleHouse.rvt").string();
  NativeRevisionForm old_revisions;
  old_revisions.revision_before = hosting;
  old_revisions.revision_with_element = hosting;
  old_revisions.sample_2 = hosting;
  old_revisions.sample_3 = hosting;
  struct Case {
    const char* what;
    const char* project;
    NativeRevisionOperation operation;
    FromRevision request;
    const NativeRevisionForm* form;
  };
  const Case cases[] = {
      {"a door pair of Revit 2019", "2023_Revit_2023.rvt",
       NativeRevisionOperation::CreateFromRevision, kDoor, &old_revisions},
      {"a window pair of Revit 2019", "2023_Revit_2023.rvt",
       NativeRevisionOperation::CreateFromRevision,
       FromRevision{std::int64_t{42}, false, 0, 900001, NativeElementKind::Window}, &old_revisions},
      {"door samples of Revit 2019", "2023_Revit_2023.rvt",
       NativeRevisionOperation::CalibrateThenPlace, along_the_wall(NativeElementKind::Door),
       &old_revisions},
      {"window samples of Revit 2019", "2023_Revit_2023.rvt",
       NativeRevisionOperation::CalibrateThenPlace, along_the_wall(NativeElementKind::Window),
       &old_revisions},
  };
  for (const Case& c : cases) {
    const auto got =
        write_native_element_copy(read(c.project), c.operation, c.request, *c.form, {});
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), quelmar::kOpeningCreationGate) << c.what;
  }
}

// A roof from revisions goes to the library's roof transfer: the branch of
// another release is refused by its gate, and the two revisions of the
// 2023_Revit_2023 sample, which add no roof, by the donor's reading.
TEST(NativeElementWriteCorpus, ARoofFromRevisionsIsTheRoofTransfersToRefuse) {
  const std::string earlier = quelmar::corpus::corpus_file("2023_Revit_2023-7ce73910.rvt").string();
  const std::string later = quelmar::corpus::corpus_file("2023_Revit_2023.rvt").string();
  const std::string old_release = quelmar::corpus::corpus_file("2019_LittleHouse.rvt").string();
  FromRevision roof{std::nullopt, false, 0, 3448, NativeElementKind::RoofFromRevision};
  struct Case {
    const char* what;
    std::string before, with_roof;
    std::string refusal;
  };
  const Case cases[] = {
      {"a branch of Revit 2019", old_release, later, std::string(quelmar::kRoofTransferGate)},
      {"the sample's two revisions", earlier, later,
       "element 3448: native record 0x66 was not found"},
  };
  for (const Case& c : cases) {
    NativeRevisionForm form;
    form.kind = NativeElementKind::RoofFromRevision;
    form.revision_before = c.before;
    form.revision_with_element = c.with_roof;
    const auto got =
        write_native_element_copy(quelmar::corpus::read_file_bytes(earlier),
                                  NativeRevisionOperation::TransferRoof, roof, form, {});
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), c.refusal) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
