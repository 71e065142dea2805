// Damaged sections, as another program or a broken copy may leave them: each
// is refused with its loader's message, the file still opens with every
// other stream intact, nothing of a refused section reaches the model, and a
// save that changes what a refused section holds keeps its bytes aside.

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "src/model/sections/face_dimensions_section.hpp"
#include "src/model/sections/section_test_support.hpp"
#include "src/model/sections/wall_grid_locks_section.hpp"
#include "src/model/sections/working_levels_section.hpp"

namespace dorvek {
namespace {

using testing::all_streams;
using testing::bytes_of;
using testing::fixture;

// One kind of damage applied to all three sections at once, with the exact text each loader must
// give. The texts are compared whole, so a change in the parser's wording or column count fails
// the row.
struct Damage {
  const char* what;
  // The payloads are NUL-terminated strings, so a row cannot carry a zero byte inside its damage.
  const char* levels;
  const char* locks;
  const char* dimensions;
  // Parser errors for the levels carry the prefix "Уровни DOR.VEK: "; the locks and dimensions
  // loaders pass the parser's text on bare.
  const char* levels_problem;
  const char* locks_problem;
  const char* dimensions_problem;
};

// The levels and locks loaders answer both an unknown version and unacceptable records with one
// fixed text. The dimensions loader tells them apart and names the version it found.
constexpr const char* kDamagedLevels = "Повреждён или не поддерживается раздел уровней DOR.VEK.";
constexpr const char* kDamagedLocks = "Неподдерживаемые данные привязок DORVEK.";
constexpr const char* kDamagedDimensions =
    "Некорректные данные или повторяющиеся идентификаторы размеров DORVEK.";

// Columns count the bytes consumed. In the truncated levels, the text up to and including the
// comma after the version takes 13 bytes, "levels":[{ brings it to 24, "id":-5001, to 35, and the
// cut string "na ends at 38. An empty payload gives column 0. The "unknown ids" row is well-formed
// JSON, so it gets past the parser and is refused for its records; its single dimension cannot
// repeat an id, so there it is is_valid that fails.
const Damage kDamages[] = {
    {"truncated", R"({"version":1,"levels":[{"id":-5001,"na)", R"({"version":1,"walls":{"5":)",
     R"({"version":1,"dimensions":[{"id")",
     "Уровни DOR.VEK: EOF while parsing a string at line 1 column 38",
     "EOF while parsing a value at line 1 column 26",
     "EOF while parsing an object at line 1 column 32"},
    {"wrong types", R"({"version":"1","levels":[]})", R"({"version":1,"walls":[]})",
     R"({"version":1,"dimensions":{}})",
     "Уровни DOR.VEK: invalid type: string \"1\", expected u32 at line 1 column 14",
     "invalid type: sequence, expected a map at line 1 column 22",
     "invalid type: map, expected a sequence at line 1 column 27"},
    {"duplicate keys", R"({"version":1,"levels":[],"levels":[]})",
     R"({"version":1,"walls":{},"walls":{}})", R"({"version":1,"version":1,"dimensions":[]})",
     "Уровни DOR.VEK: duplicate field `levels` at line 1 column 33",
     "duplicate field `walls` at line 1 column 31",
     "duplicate field `version` at line 1 column 22"},
    {"unknown ids", R"({"version":1,"levels":[{"id":-5000,"name":"A","elevation":0}]})",
     R"({"version":1,"walls":{"0":{"grid_id":1,"grid":"A","face":1,"offset_mm":0}}})",
     R"({"version":1,"dimensions":[{"id":-4000000000000,"level_id":1,"witnesses":[{"Point":[0,0]},{"Point":[1,0]}],"placement":[0,1],"direction":"Aligned"}]})",
     kDamagedLevels, kDamagedLocks, kDamagedDimensions},
    {"another version", R"({"version":2,"levels":[]})", R"({"version":2,"walls":{}})",
     R"({"version":2,"dimensions":[]})", kDamagedLevels, kDamagedLocks,
     "Неподдерживаемая версия размеров DORVEK: 2."},
    {"not JSON at all", "\x89PNG", "", "\xEF\xBB\xBF{}",
     "Уровни DOR.VEK: expected value at line 1 column 1",
     "EOF while parsing a value at line 1 column 0", "expected value at line 1 column 1"},
};

// All three damaged streams sit in one file, so each loader has to report its own problem while
// its neighbours are broken too.
quelmar::SharedBytes damaged_file(const Damage& d) {
  return fixture({{"DORVEK.Levels", bytes_of(d.levels)},
                  {"DORVEK.WallGridLocks", bytes_of(d.locks)},
                  {"DORVEK.FaceDimensions", bytes_of(d.dimensions)}});
}

// Opening must succeed whatever the sections hold, because they are read only afterwards, one
// loader at a time, and each failure comes back as a value beside an empty result.
TEST(DamagedSections, RefusedWithTheirMessagesAndTheFileStillOpens) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    const auto bytes = damaged_file(d);
    auto file = quelmar::RvtFile::open(bytes);
    ASSERT_TRUE(file);
    const auto levels = read_working_levels(*file);
    EXPECT_TRUE(levels.levels.empty());
    EXPECT_EQ(levels.problem, d.levels_problem);
    const auto locks = read_wall_grid_locks(*file);
    EXPECT_TRUE(locks.locks.empty());
    EXPECT_EQ(locks.read_error, d.locks_problem);
    const auto dimensions = load_face_dimensions(*file);
    // The optional itself must be empty, not hold an empty list: an empty list would replace the
    // model's dimensions, while nothing leaves them as they are.
    EXPECT_FALSE(dimensions.dimensions);
    EXPECT_EQ(dimensions.problem, d.dimensions_problem);
    // The fixture supplies this stream beside the damaged ones; its full 9000 bytes show that the
    // damage did not reach it. 1 << 20 is just a read limit well above that.
    EXPECT_EQ(file->read_stream("Global/Latest", 1 << 20)->size(), 9000u);
  }
}

// Three writers run in a chain, each taking the bytes the previous one returned, so the final file
// must carry all three new sections and all three old payloads.
TEST(DamagedSections, ASaveThatChangesThemKeepsEveryOneAside) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    const auto bytes = damaged_file(d);
    std::vector<std::string> notices;
    // Unwraps one write, collects its notices for the count below and hands its bytes to the next
    // write.
    auto step = [&](std::expected<SectionWrite, std::string> w) {
      EXPECT_TRUE(w) << w.error();
      notices.insert(notices.end(), w->notices.begin(), w->notices.end());
      return w->bytes;
    };
    // Unchanged state first: nothing is touched.
    EXPECT_FALSE(write_working_levels(bytes, {}, {})->changed);
    // State and baseline are both empty, hence equal, and the writer returns without a change even
    // though the stored section is unreadable. Saving alone never cleans up a damaged section.
    EXPECT_FALSE(write_wall_grid_locks(bytes, {}, {})->changed);
    EXPECT_FALSE(write_face_dimensions_section(bytes, {}, {})->changed);

    // Only the witnesses are set, two points apart from each other; with the other fields at their
    // defaults the record is already accepted for writing.
    FaceDimension dim;
    dim.witnesses = {Witness{PointWitness{{0, 0}}}, Witness{PointWitness{{1, 0}}}};
    // The baseline is empty and the new state holds one record, so the two differ and the section
    // has to be rewritten.
    auto saved = step(write_working_levels(bytes, std::vector<Level>{{-80000001, "L", 1.0}}, {}));
    saved = step(write_wall_grid_locks(saved, {{5, {311, "A", 1, 0.0}}}, {}));
    saved = step(write_face_dimensions_section(saved, std::vector<FaceDimension>{dim}, {}));
    // One notice for each section set aside; the writes themselves add no others.
    EXPECT_EQ(notices.size(), 3u);
    const auto streams = all_streams(saved);
    // The kept copy is the refused payload byte for byte, including the locks payload of zero
    // length in the last row.
    EXPECT_EQ(streams.at("DORVEK.Levels.kept"), bytes_of(d.levels));
    EXPECT_EQ(streams.at("DORVEK.WallGridLocks.kept"), bytes_of(d.locks));
    EXPECT_EQ(streams.at("DORVEK.FaceDimensions.kept"), bytes_of(d.dimensions));
    auto file = quelmar::RvtFile::open(saved).value();
    // Under its usual name each section now holds the newly written text, which its own loader
    // reads without a problem.
    EXPECT_FALSE(read_working_levels(file).problem);
    EXPECT_FALSE(read_wall_grid_locks(file).read_error);
    EXPECT_FALSE(load_face_dimensions(file).problem);
  }
}

// A section whose directory entry records `length` bytes: the fixture holds
// a few thousand.
quelmar::SharedBytes with_recorded_length(std::string_view stream, std::uint64_t length) {
  // 5000 bytes lie above the compound file's 4096-byte cutoff for small streams, so the stream
  // occupies ordinary sectors.
  auto bytes =
      fixture({{std::string(stream), std::vector<std::uint8_t>(5000, ' ')}}).try_take().value();
  // Directory entries store names in UTF-16LE. Widening each char is enough because the stream
  // names are ASCII, and viewing the units as bytes relies on a little-endian host.
  std::u16string name(stream.begin(), stream.end());
  const auto* units = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto at = std::search(bytes.begin(), bytes.end(), units, units + name.size() * 2);
  EXPECT_NE(at, bytes.end());
  // An entry begins with its name and keeps the stream size in the eight bytes at offset 120,
  // lowest byte first. For 100u << 20, or 0x06400000, the bytes written are 00 00 40 06 followed
  // by four zeros.
  for (int i = 0; i < 8; ++i) at[120 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  return quelmar::SharedBytes(std::move(bytes));
}

// The payload is nothing but spaces, which would fail as JSON too. Getting the size message
// instead shows that the length is checked before anything is parsed.
TEST(DamagedSections, ASectionPastItsBoundIsRefusedByItsLength) {
  // Real streams one byte past the bound of each section.
  auto file = quelmar::RvtFile::open(
                  fixture({{"DORVEK.Levels",
                            std::vector<std::uint8_t>(kMaxWorkingLevelsSectionBytes + 1, ' ')},
                           {"DORVEK.WallGridLocks",
                            std::vector<std::uint8_t>(kMaxWallGridLocksSectionBytes + 1, ' ')},
                           {"DORVEK.FaceDimensions",
                            std::vector<std::uint8_t>(kMaxFaceDimensionsSectionBytes + 1, ' ')}}))
                  .value();
  EXPECT_EQ(read_working_levels(file).problem,
            "CFB: stream 'DORVEK.Levels' size 2097153 exceeds limit 2097152");
  EXPECT_EQ(read_wall_grid_locks(file).read_error,
            "CFB: stream 'DORVEK.WallGridLocks' size 4194305 exceeds limit 4194304");
  EXPECT_EQ(load_face_dimensions(file).problem,
            "CFB: stream 'DORVEK.FaceDimensions' size 16777217 exceeds limit 16777216");
}

// A section that records 100 MB in a file of a few: the file itself is
// broken (its stream runs past its end) and is refused as a whole, before any
// section is read (keeping an oversized section aside is tested on a small
// bound in section_stream_test).
TEST(DamagedSections, ASectionRecordedLongerThanTheFileRefusesTheFile) {
  // The recorded 104857600 bytes also exceed the levels bound of 2097152, yet the error comes from
  // open and not from the section's reader.
  const auto opened = quelmar::RvtFile::open(with_recorded_length("DORVEK.Levels", 100u << 20));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), quelmar::RvtErrorKind::Cfb) << opened.error().display();
}

}  // namespace
}  // namespace dorvek
