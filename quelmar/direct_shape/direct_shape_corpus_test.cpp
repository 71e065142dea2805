// The DirectShape builders on the class tables of the real projects saved
// from 2019 on: each builds the three records of a shape with a level, a
// material and parameters of every kind, and each record decodes whole with
// the reader's decoder and encodes back to the very same bytes. The id
// width the commits use for the file must be the width its class table
// declares.

#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/element_header.hpp"
#include "quelmar/direct_shape/element_record.hpp"
#include "quelmar/direct_shape/graphics_node.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Encoded bodies, each opening with the two-byte class tag of its root object, which check_file
// reads back before decoding.
struct Built {
  std::vector<std::uint8_t> header, element, graphics;
};

// The mesh is encoded first because the header takes its bounding box and both graphics copies are
// built from it. The first builder to fail ends the run with its own error.
RvtResult<Built> build_all(const DirectShapeSchema& schema, const DirectShapeRequest& request,
                           std::int64_t id) {
  auto mesh = encode_faceted_topology(schema, request);
  if (!mesh) return fail(mesh.error());
  Built out;
  auto header = encode_direct_shape_header(schema, id, request, mesh->bbox_min, mesh->bbox_max);
  if (!header) return fail(header.error());
  out.header = std::move(*header);
  // The graphics are built twice from the same mesh, once per GraphicsCopy kind: this copy is
  // moved into the element record, the other becomes a record of its own.
  auto in_element =
      build_direct_shape_graphics(schema, id, *mesh, GraphicsCopy::ElementRecord, request.material);
  if (!in_element) return fail(in_element.error());
  auto in_graphics = build_direct_shape_graphics(schema, id, *mesh, GraphicsCopy::GraphicsRecord,
                                                 request.material);
  if (!in_graphics) return fail(in_graphics.error());
  auto element = build_direct_shape_record(schema, id, request, std::move(*in_element),
                                           plain_direct_shape_app_data(id));
  if (!element) return fail(element.error());
  out.element = std::move(*element);
  // The header and element builders already return bytes, while the graphics builder returns
  // objects, so this copy still has to be encoded here.
  auto graphics = encode_verified_archive(schema.classes(), *in_graphics);
  if (!graphics) return fail(graphics.error());
  out.graphics = std::move(*graphics);
  return out;
}

// What went wrong with one file, empty when nothing did.
std::string check_file(const std::string& name) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) return "open: " + file.error().display();
  auto info = quelmar::basic_file_info(*file);
  if (!info) return "BasicFileInfo: " + info.error().display();
  // An older project counts as passed, since an empty string means no problem.
  if (info->version < 2019) return {};
  auto table = quelmar::class_table(*file);
  if (!table) return "class table: " + table.error().display();
  auto schema = direct_shape_schema(*file, **table);
  if (!schema) return schema.error().display();
  // Saved in 2023 means 4-byte ids, in 2024 8-byte ones; the schema's width comes from the file
  // itself and must agree.
  const unsigned expected_width = info->version >= 2024 ? 8 : 4;
  if (schema->id_width != expected_width) return fmt::format("id width {}", schema->id_width);

  DirectShapeRequest request = testing::cube_request();
  request.name = "Стена с проёмом";
  request.level = 311;
  request.material = 1234;
  // One parameter of each value kind, given in descending id order although records store them
  // ascending, with text outside ASCII.
  request.parameters = {{-1001, {ParamValue::Double{3.25}}},
                        {-1002, {ParamValue::Int{-12}}},
                        {-1003, {ParamValue::Text{"Комментарий"}}},
                        {-1004, {ParamValue::Id{311}}}};
  // Just under the signed 32-bit limit of 2147483647, so the same id fits both widths.
  const std::int64_t id = 2147483000;
  auto built = build_all(*schema, request, id);
  if (!built) return built.error().display();

  std::string problems;
  // Appends to problems instead of stopping, so one run reports each record that fails.
  const auto check = [&](const char* what, const std::vector<std::uint8_t>& body,
                         std::size_t objects) {
    const OverrideLengths none;
    // The tag is little-endian: bytes 34 12 give 0x1234. Decoding then starts at offset 2, just
    // past it.
    const auto root = static_cast<std::uint16_t>(body[0] | body[1] << 8);
    const DecodedRecord record = decode_record(**table, none, body, 2, root, kElementRootIndex);
    // Reaching the last byte is not enough: the object count must match too, so a missing or extra
    // object shows up.
    if (!record.complete() || record.end != body.size() || record.objects.size() != objects) {
      problems += fmt::format("{} does not decode whole; ", what);
      return;
    }
    auto again = encode_record_body(**table, none, record);
    if (!again || *again != body) problems += fmt::format("{} re-encodes differently; ", what);
  };
  check("header", built->header, 3);
  check("element record", built->element, 1 + 4 + 2 + 3);
  check("graphics record", built->graphics, 3);
  return problems;
}

TEST(DirectShapeCorpus, EveryBuilderSucceedsAndItsRecordsReadBackByteForByte) {
  std::vector<std::string> names;
  for (const std::string& name : corpus::corpus_files())
    if (name.ends_with(".rvt") || name.ends_with(".rte")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  // Sized before the loop so that each parallel task writes only its own element and needs no
  // lock; the expectations run afterwards on the test's thread, in file order.
  std::vector<std::string> problems(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { problems[i] = check_file(names[i]); });
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(problems[i], "") << names[i];
}

}  // namespace
}  // namespace quelmar
