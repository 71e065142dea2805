// The readers of the DirectShape application data on outside bytes. The
// first input byte chooses the form:
//   0: the rest is an arc-wall payload text: read, and what reads must
//      write and read back to the same data;
//   1: the rest patches a DirectShape element record built in a real 2023
//      project's class layout (pairs of a 16-bit offset and a byte value);
//      the patched body is decoded and every reader and edit of the
//      application data runs on it;
//   2: the rest is partition data searched for binary wall records, each
//      candidate decoded.
// Seeds (fuzz/seeds/fuzz_direct_shape_data/) are small payload texts and
// patch lists; every form is bounded by its input.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "quelmar/arc_wall_record/arc_wall_data.hpp"
#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/app_data.hpp"
#include "quelmar/direct_shape/element_record.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/graphics_node.hpp"
#include "quelmar/direct_shape/move.hpp"
#include "quelmar/direct_shape/update.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

struct Fixture {
  std::shared_ptr<const ClassTable> table;
  std::vector<std::uint8_t> body;  // an arc-wall DirectShape's element record
  FacetedMesh mesh;
};

Fixture* fixture = nullptr;

void load() {
  fixture = new Fixture;
  auto project =
      RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file("2023_empty_doc_2023.rvt")));
  if (!project) return;
  auto table = quelmar::class_table(*project);
  if (!table) return;
  auto schema = direct_shape_schema(*project, **table);
  if (!schema) return;
  DirectShapeRequest r;
  r.name = "fuzz";
  r.category = kWallsCategoryId;
  r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  r.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  auto mesh = encode_faceted_topology(*schema, r);
  if (!mesh) return;
  auto graphics = build_direct_shape_graphics(*schema, 77, *mesh, GraphicsCopy::ElementRecord, {});
  const ArcWallData arc{.ifc_key = 77,
                        .points_mm = {{{1000, 0}, {0, 1000}, {-1000, 0}}},
                        .base_mm = 0,
                        .height_mm = 3000,
                        .width_mm = 200};
  auto text = format_direct_shape_app_data(77, *topology_checksum(mesh->topologies),
                                           write_arc_wall_data(arc));
  if (!graphics || !text) return;
  auto body = build_direct_shape_record(*schema, 77, r, std::move(*graphics), *text);
  if (!body) return;
  fixture->table = *table;
  fixture->body = std::move(*body);
  fixture->mesh = std::move(*mesh);
}

void read_payload(std::string_view text) {
  const auto data = read_arc_wall_data(text);
  if (!data) return;
  QUELMAR_CHECK(arc_wall_data_is_valid(*data), "a payload that reads is valid");
  QUELMAR_CHECK(read_arc_wall_data(write_arc_wall_data(*data)) == data,
                "a payload that reads writes and reads back");
  ArcWallData moved = *data;
  (void)transform_arc_wall_data(moved, {0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}, {4, 5, 6});
}

void read_record(std::span<const std::uint8_t> patches) {
  if (!fixture->table) return;
  std::vector<std::uint8_t> body = fixture->body;
  for (std::size_t i = 0; i + 2 < patches.size() && i < 3 * 64; i += 3)
    body[load_u16le(patches.data() + i) % body.size()] = patches[i + 2];
  const OverrideLengths none;
  DecodedRecord record =
      decode_record(*fixture->table, none, body, 2, load_u16le(body.data()), kElementRootIndex);
  if (record.objects.empty()) return;
  (void)verified_app_payload(record);
  (void)direct_shape_anchor(record);
  (void)read_direct_shape_arc_wall(record);
  DecodedRecord rekeyed = record;
  if (const auto p = rekey_arc_wall_app_data(rekeyed, 78))
    QUELMAR_CHECK(*p < rekeyed.objects.size(), "the rekeyed object is in the record");
  DecodedRecord moved = record;
  if (auto r = transform_direct_shape_record(*fixture->table, moved, false,
                                             {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, {1, 0, 0}))
    for (const std::uint64_t p : r->changed)
      QUELMAR_CHECK(p < moved.objects.size(), "a changed object of the record");
  DecodedRecord replaced = record;
  if (const auto element = direct_shape_geometry_element(replaced)) {
    std::vector<ArchiveValue> two = fixture->mesh.topologies;
    two.push_back(two.front());
    const auto& lo = fixture->mesh.bbox_min;
    const auto& hi = fixture->mesh.bbox_max;
    if (const auto checksum = topology_checksum(fixture->mesh.topologies))
      (void)replace_faceted_topologies(replaced, *element, two, *checksum,
                                       {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
  }
}

void find_records(std::span<const std::uint8_t> data) {
  for (const std::uint16_t tag : {std::uint16_t{401}, std::uint16_t{0x0091}})
    for (const std::uint64_t at : find_arc_wall_record_offsets(data, tag)) {
      const auto r = decode_arc_wall_record(data, at, tag);
      QUELMAR_CHECK(r.has_value(), "every candidate found decodes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fixture) load();
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: read_payload({reinterpret_cast<const char*>(rest.data()), rest.size()}); break;
    case 1: read_record(rest); break;
    default: find_records(rest); break;
  }
  return 0;
}
