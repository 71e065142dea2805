// Updating a DirectShape of ours in copies of the real projects saved from
// 2019 on: its facets, payload and quantities change in place and read back;
// a stale expectation and facets changed behind our back are refused; and a
// mesh that needs one more facet object than was stored gets it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/base/refusable.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/update.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

// The first four characters are compared as text, which puts four-digit years in the same order as
// their numbers.
std::vector<std::string> projects_from_2019() {
  std::vector<std::string> out;
  for (const std::string& name : corpus::corpus_files())
    if ((name.ends_with(".rvt") || name.ends_with(".rte")) && name.substr(0, 4) >= "2019")
      out.push_back(name);
  return out;
}

// GoogleTest takes only letters, digits and underscores in these names, so other characters become
// an underscore and two hex digits: "2023 a.rvt" gives "2023_20a_2ervt". An underscore is itself
// written as "_5f", which keeps different file names apart.
std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string out;
  for (const char c : info.param) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += c;
    else
      out += fmt::format("_{:02x}", static_cast<unsigned char>(c));
  }
  return out;
}

constexpr std::int64_t kArea = -1012805;    // HOST_AREA_COMPUTED
constexpr std::int64_t kVolume = -1012806;  // HOST_VOLUME_COMPUTED

// Stretches each axis by its own factor and moves the result off the origin, so swapped axes or a
// lost offset would show: the corner {1, 1, 1} goes to {102, 53, 14}.
DirectShapeRequest placed(DirectShapeRequest r) {
  for (auto& v : r.vertices) v = {100 + 2 * v[0], 50 + 3 * v[1], 10 + 4 * v[2]};
  return r;
}

DirectShapeRequest box() {
  DirectShapeRequest r = placed(testing::cube_request());
  // Both quantities are stored as 1 at creation, so the update has values to overwrite and a value
  // left behind can be told from a new one.
  r.parameters = {{kArea, {ParamValue::Double{1}}}, {kVolume, {ParamValue::Double{1}}}};
  return r;
}

// The same extent, the top face split into four.
DirectShapeRequest split_box() {
  DirectShapeRequest r = testing::cube_request();
  // The added point lies within the top face and so leaves the bounding box as it was, which the
  // update insists on. It becomes vertex 8, the one all four new triangles share.
  r.vertices.push_back({0.5f, 0.5f, 1});
  r.triangles[2] = {4, 5, 8};
  r.triangles[3] = {5, 6, 8};
  r.triangles.push_back({6, 7, 8});
  r.triangles.push_back({7, 4, 8});
  // Placed only now, so that the added point is moved with the corners, to {101, 51.5, 14}.
  return placed(r);
}

void expect_same(const std::vector<testing::Triangle>& got,
                 const std::vector<testing::Triangle>& want) {
  // Stops here when the counts differ, because the loop indexes both lists by the size of one.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t t = 0; t < got.size(); ++t)
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[t][c][a], want[t][c][a], 1e-5);
}

// Another application nudging one stored point of the element record.
RvtResult<CommitReport> nudge_a_facet_point(std::vector<std::uint8_t> bytes, std::int64_t id) {
  RecordEdit e;
  e.label = "nudge";
  e.element_id = static_cast<std::uint64_t>(id);
  // Only the element record is touched; its application text keeps the checksum of the unmoved
  // facets.
  e.record_kind = 1;
  e.edit_fn = [](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    const auto facets = direct_shape_facet_objects(r);
    if (!facets || facets->empty()) return std::unexpected("no facets");
    auto& points =
        r.objects[facets->front()].object.field("m_pointsArr")->get_if<av::List>()->items;
    auto& x = points.front().get_if<av::List>()->items[0];
    x = av::F32{x.get_if<av::F32>()->value + 0.001f};
    // The edit reports the position of the object it changed, as the edits of the update do.
    return std::vector<std::uint64_t>{facets->front()};
  };
  return apply_record_edits(std::move(bytes), {std::move(e)});
}

class UpdateCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(UpdateCorpus, NewFacetsPayloadAndQuantitiesReadBackAndStaleOrAlteredShapesAreRefused) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  const DirectShapeRequest first = box();
  auto created = create_direct_shapes(original, std::span(&first, 1), {{0, "layout:one"}}, {});
  ASSERT_TRUE(created.has_value()) << created.error().display();
  const std::int64_t id = created->ids[0];

  const DirectShapeRequest second = split_box();
  // Expects the payload given at creation and leaves "layout:two" in its place, which the two
  // refused updates further down build on.
  auto updated = update_direct_shapes(created->bytes, id, second, "layout:one", "layout:two",
                                      {{kArea, 22.5}, {kVolume, 24}});
  ASSERT_TRUE(updated.has_value()) << updated.error().display();
  auto file = RvtFile::open_bytes(*updated);
  ASSERT_TRUE(file.has_value());
  const auto record = testing::decode_element_record(*file, id);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(verified_app_payload(*record), "layout:two");
  // Gathers floating-point parameter values from whichever objects carry a parameter set, in
  // stored order, so the comparison covers their order as well as their values.
  std::vector<double> quantities;
  for (const ObjectEntry& e : record->objects)
    if (const ArchiveValue* set = e.object.field("m_paramSet"))
      for (const ArchiveValue& item : set->get_if<av::List>()->items)
        if (const ArchiveValue* v = item.get_if<av::Obj>()->field("m_value"))
          if (const auto* d = v->get_if<av::F64>()) quantities.push_back(d->value);
  // Stored by ascending id: the volume (-1012806) before the area.
  EXPECT_EQ(quantities, (std::vector<double>{24, 22.5}));
  const auto triangles = testing::meshed_triangles(*file, id);
  ASSERT_TRUE(triangles.has_value());
  expect_same(*triangles, testing::request_triangles(second));
  std::string failure;
  // The edits all fall into one stream, so exactly one may differ from the file before the update.
  const auto changed = testing::changed_streams(created->bytes, *updated, "update", failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(changed.size(), 1u) << fmt::format("{}", fmt::join(changed, ", "));
  EXPECT_TRUE(changed.front().starts_with("Partitions/"));

  // The file now holds "layout:two", so "layout:one" is what an editor with an outdated view would
  // send.
  auto stale = update_direct_shapes(*updated, id, second, "layout:one", "layout:three", {});
  ASSERT_FALSE(stale.has_value());
  EXPECT_NE(stale.error().text().find("unexpected DirectShape application data or geometry"),
            std::string::npos)
      << stale.error().display();

  auto nudged = nudge_a_facet_point(*updated, id);
  // A refused edit is listed in the report and is not an error, so both have to be looked at to
  // know that the point was moved.
  ASSERT_TRUE(nudged.has_value() && nudged->rejected.empty());
  // The payload is the right one this time, so what is refused is the geometry: the moved point no
  // longer fits the stored checksum.
  auto altered = update_direct_shapes(nudged->bytes, id, second, "layout:two", "layout:three", {});
  ASSERT_FALSE(altered.has_value());
  EXPECT_TRUE(altered.error().text().starts_with("DirectShape edit refused: "))
      << altered.error().display();
  EXPECT_NE(altered.error().text().find("unexpected DirectShape application data or geometry"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Projects, UpdateCorpus, ::testing::ValuesIn(projects_from_2019()),
                         test_name);

// The box, then the box with enough small triangles inside it that the
// facets need a second object: the update appends a mesh node and its facet
// object to both records, and the file meshes every triangle.
class UpdateAppendCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(UpdateAppendCorpus, AMeshNeedingAnotherFacetObjectGetsItInBothRecords) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  const DirectShapeRequest first = box();
  auto created = create_direct_shapes(original, std::span(&first, 1), {{0, "layout:one"}}, {});
  ASSERT_TRUE(created.has_value()) << created.error().display();
  // Starting from the box keeps its corners, and the small triangles all go inside it, so the
  // extent stays the same.
  DirectShapeRequest bigger = first;
  // As many triangles as one facet object takes, on top of the box's own, so the total can't fit
  // into one.
  for (std::size_t i = 0; i < kFacetsPerTopology; ++i) {
    const auto base = static_cast<std::uint32_t>(bigger.vertices.size());
    // A hundred triangles to a row, 0.01 apart, with rows 0.005 apart: number 250 starts at x
    // 101.0 and y 51.01. Their sides of 0.004 are shorter than both steps, so neighbours don't
    // touch.
    const float x = 100.5f + static_cast<float>(i % 100) * 0.01f;
    const float y = 51 + static_cast<float>(i / 100) * 0.005f;
    bigger.vertices.push_back({x, y, 12});
    bigger.vertices.push_back({x + 0.004f, y, 12});
    bigger.vertices.push_back({x, y + 0.004f, 12});
    bigger.triangles.push_back({base, base + 1, base + 2});
  }
  auto updated =
      update_direct_shapes(created->bytes, created->ids[0], bigger, "layout:one", "layout:two", {});
  ASSERT_TRUE(updated.has_value()) << updated.error().display();
  auto file = RvtFile::open_bytes(*updated);
  ASSERT_TRUE(file.has_value());
  const auto record = testing::decode_element_record(*file, created->ids[0]);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(verified_app_payload(*record), "layout:two");
  // One object was stored and overwritten, and the second was appended by the update.
  EXPECT_EQ(direct_shape_facet_objects(*record)->size(), 2u);
  const auto triangles = testing::meshed_triangles(*file, created->ids[0]);
  ASSERT_TRUE(triangles.has_value());
  // Only the count is compared; it shows that the triangles of both facet objects are reached.
  EXPECT_EQ(triangles->size(), bigger.triangles.size());
}

std::vector<std::string> one_of_each_id_width() {
  std::vector<std::string> out;
  // Takes the first matching project for each year, since the break leaves only the inner loop. A
  // year without a project adds nothing.
  for (const std::string_view year : {"2023", "2025"})
    for (const std::string& name : projects_from_2019())
      if (name.starts_with(year)) {
        out.push_back(name);
        break;
      }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Projects, UpdateAppendCorpus, ::testing::ValuesIn(one_of_each_id_width()),
                         test_name);

}  // namespace
}  // namespace quelmar
