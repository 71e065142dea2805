// The journal's moves and turns of a DirectShape of ours on copies of the
// real projects saved from 2019 on: a box written with a payload-free
// marking is moved, then turned about its anchor; each result reopens, the
// geometry extraction meshes the moved triangles, the header box follows,
// and olefile sees no other stream change.

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/journal/journal_replay.hpp"

namespace quelmar {
namespace {

using namespace edit_op;

// The year test compares the first four characters as text, which orders four-digit years
// correctly: "2018" is left out, "2019" and "2024" are kept. A name that starts with a letter
// passes too, since ASCII letters sort after digits.
std::vector<std::string> projects_from_2019() {
  std::vector<std::string> out;
  for (const std::string& name : corpus::corpus_files())
    if ((name.ends_with(".rvt") || name.ends_with(".rte")) && name.substr(0, 4) >= "2019")
      out.push_back(name);
  return out;
}

// Stretches the cube by 2, 3 and 4 along x, y and z and then shifts it, so the box runs from (100,
// 50, 10) to (102, 53, 14). The unequal sides make a swapped axis visible in the meshes and header
// boxes.
DirectShapeRequest box_request() {
  DirectShapeRequest r = testing::cube_request();
  r.name = "box";
  for (auto& v : r.vertices) v = {100 + 2 * v[0], 50 + 3 * v[1], 10 + 4 * v[2]};
  return r;
}

// Triangles are compared index by index, so their order and the order of the corners in each must
// match too.
void expect_near(const std::vector<testing::Triangle>& got,
                 const std::vector<testing::Triangle>& want) {
  // Guards the indexing below. A fatal assertion ends only this helper, so the calling test goes
  // on after a mismatch.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t t = 0; t < got.size(); ++t)
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[t][c][a], want[t][c][a], 1e-4);
}

// The header's box of element `id` (six numbers), as stored.
std::vector<double> header_box(const RvtFile& file, std::int64_t id) {
  auto table = class_table(file);
  for (const auto& [kind, body] : testing::element_records(file, id)) {
    if (kind != kPlainFrameKind) continue;
    // The body opens with the root's class tag, low byte first, so bytes 0x34 0x12 give 0x1234;
    // decoding then starts behind it, at offset 2.
    const auto root = static_cast<std::uint16_t>(body[0] | body[1] << 8);
    const DecodedRecord r = decode_record(**table, {}, body, 2, root, kElementRootIndex);
    const auto target = r.field_pointer_targets(0, "m_pBBox");
    // A record without a box gives an empty list, which fails the callers' comparisons with six
    // numbers.
    if (target.empty()) return {};
    return r.objects[target.front()].object.field("m_minmax")->collect_numbers();
  }
  return {};
}

class DirectShapeJournalCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(DirectShapeJournalCorpus, MoveThenTurnReadBackWithTheirMeshAndBoxes) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  // The request doubles as the expected geometry: after each edit its vertices are transformed by
  // hand and compared with what the file meshes to.
  DirectShapeRequest request = box_request();
  auto created = create_direct_shapes_plain(original, std::span(&request, 1), {});
  ASSERT_TRUE(created.has_value()) << created.error().display();
  const std::int64_t id = created->ids[0];

  EditJournal move{"corpus", {{Move{id, 1.5, -2, 0.25}}}};
  auto moved = apply_edit_journal(move, created->bytes);
  ASSERT_TRUE(moved.has_value()) << moved.error().display();
  // A refused command does not make the call itself fail, so the rejected list is checked apart
  // from has_value.
  ASSERT_TRUE(moved->rejected.empty())
      << moved->rejected.front().first << ": " << moved->rejected.front().second;
  ASSERT_EQ(moved->applied.size(), 1u);
  for (auto& v : request.vertices) v = {v[0] + 1.5f, v[1] - 2, v[2] + 0.25f};
  {
    auto file = RvtFile::open_bytes(moved->bytes);
    ASSERT_TRUE(file.has_value());
    const auto triangles = testing::meshed_triangles(*file, id);
    ASSERT_TRUE(triangles.has_value());
    expect_near(*triangles, testing::request_triangles(request));
    // Exact equality works because these sums have no rounding in binary: x 100..102 becomes
    // 101.5..103.5, y 50..53 becomes 48..51 and z 10..14 becomes 10.25..14.25.
    EXPECT_EQ(header_box(*file, id), (std::vector<double>{101.5, 48, 10.25, 103.5, 51, 14.25}));
  }
  std::string failure;
  auto changed = testing::changed_streams(created->bytes, moved->bytes, "move", failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(changed.size(), 1u) << fmt::format("{}", fmt::join(changed, ", "));
  EXPECT_TRUE(changed.front().starts_with("Partitions/"));

  // A quarter turn about the anchor: the first point of the first facet,
  // which is the box corner (101.5, 48, 10.25).
  EditJournal turn{"corpus", {{Rotate{id, std::numbers::pi / 2}}}};
  // Runs on the moved bytes, so the anchor is the shifted corner and not (100, 50, 10).
  auto turned = apply_edit_journal(turn, moved->bytes);
  ASSERT_TRUE(turned.has_value()) << turned.error().display();
  ASSERT_TRUE(turned->rejected.empty()) << turned->rejected.front().second;
  const std::array<float, 3> pivot = {101.5f, 48, 10.25f};
  // A counter-clockwise quarter turn sends an offset (dx, dy) from the pivot to (-dy, dx): the
  // corner (103.5, 51) has offset (2, 3) and lands on (98.5, 50). The braces build the whole new
  // point before v is assigned, so the y term still reads the old x.
  for (auto& v : request.vertices)
    v = {pivot[0] - (v[1] - pivot[1]), pivot[1] + (v[0] - pivot[0]), v[2]};
  auto file = RvtFile::open_bytes(turned->bytes);
  ASSERT_TRUE(file.has_value());
  const auto triangles = testing::meshed_triangles(*file, id);
  ASSERT_TRUE(triangles.has_value());
  expect_near(*triangles, testing::request_triangles(request));
  const auto box = header_box(*file, id);
  ASSERT_EQ(box.size(), 6u);
  // The 2 by 3 footprint is now 3 by 2, reaching left from the pivot's x and up from its y; z is
  // untouched.
  const std::vector<double> want = {98.5, 48, 10.25, 101.5, 50, 14.25};
  // Unlike the move, the turn needs a tolerance: the cosine of the double nearest to pi/2 is not
  // exactly zero.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-5);
}

TEST_P(DirectShapeJournalCorpus, ACopyIsAShapeOfItsOwnBesideTheSource) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  const DirectShapeRequest request = box_request();
  const DirectShapeRequest requests[] = {request, request};
  // The payload goes to request index 1 alone, so ids[0] can be copied while ids[1], with the same
  // geometry, is refused below.
  auto created = create_direct_shapes(original, requests, {{1, "layout:kept"}}, {});
  ASSERT_TRUE(created.has_value()) << created.error().display();
  const std::int64_t id = created->ids[0];
  EditJournal copy{"corpus", {{Copy{id, 10, 0, 0}}}};
  auto copied = resolve_session_elements(copy, created->bytes);
  ASSERT_TRUE(copied.has_value()) << copied.error().display();
  ASSERT_TRUE(copied->report.rejected.empty()) << copied->report.rejected.front().second;
  ASSERT_EQ(copied->session_ids.size(), 1u);
  const std::int64_t new_id = copied->session_ids[0];
  ASSERT_NE(new_id, id);
  auto file = RvtFile::open_bytes(copied->report.bytes);
  ASSERT_TRUE(file.has_value());
  // The copy carries the marking of its own id; the source stays as it was.
  const auto record = testing::decode_element_record(*file, new_id);
  ASSERT_TRUE(record.has_value());
  const auto data = read_direct_shape_app_data(*record);
  ASSERT_TRUE(data.has_value()) << "the copy's application data does not name the copy";
  EXPECT_EQ(data->rest, "");
  DirectShapeRequest shifted = request;
  for (auto& v : shifted.vertices) v[0] += 10;
  const auto triangles = testing::meshed_triangles(*file, new_id);
  ASSERT_TRUE(triangles.has_value());
  expect_near(*triangles, testing::request_triangles(shifted));
  const auto source = testing::meshed_triangles(*file, id);
  ASSERT_TRUE(source.has_value());
  expect_near(*source, testing::request_triangles(request));
  EXPECT_EQ(header_box(*file, new_id), (std::vector<double>{110, 50, 10, 112, 53, 14}));

  // A payload whose meaning cannot follow the facets is not copied.
  EditJournal with_payload{"corpus", {{Copy{created->ids[1], 10, 0, 0}}}};
  // Starts again from the created bytes, so the first copy plays no part in this refusal.
  auto refused = resolve_session_elements(with_payload, created->bytes);
  ASSERT_TRUE(refused.has_value()) << refused.error().display();
  ASSERT_FALSE(refused->report.rejected.empty());
  EXPECT_EQ(refused->report.rejected.front().second,
            "unsupported DirectShape application data or altered facets");
}

INSTANTIATE_TEST_SUITE_P(Projects, DirectShapeJournalCorpus,
                         ::testing::ValuesIn(projects_from_2019()), [](const auto& info) {
                           std::string out;
                           // Whatever is not a letter or digit becomes an underscore and two hex
                           // digits: "a-b_c.rvt" gives "a_2db_5fc_2ervt". The underscore itself is
                           // escaped, so two file names cannot give the same test name; GoogleTest
                           // needs them unique.
                           for (const char c : info.param) {
                             // The cast matters: isalnum is undefined for a negative char, which a
                             // non-ASCII byte can be.
                             if (std::isalnum(static_cast<unsigned char>(c)))
                               out += c;
                             else
                               out += fmt::format("_{:02x}", static_cast<unsigned char>(c));
                           }
                           return out;
                         });

}  // namespace
}  // namespace quelmar
