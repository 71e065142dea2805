// Meshes arbitrary bytes as a graphics record of a real file's class
// table: decoded with the archive codec, then walked, triangulated and
// checked as the geometry scan would. The first input byte chooses the form:
//   0: the rest is a record body (class tag, then the archive);
//   1: the next two bytes pick one of the file's real graphics records, the
//      rest are (offset, xor) edits applied to it.
// Seeds (fuzz/seeds/fuzz_mesh_graphics/) are small real graphics records in
// form 0. Every input must finish quickly: meshing is bounded per record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/graphics_records.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/mesh_checks.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

struct State {
  std::shared_ptr<const ClassTable> table;
  std::unique_ptr<GrepClasses> grep;
  std::shared_ptr<const WantedFields> walk_fields;
  std::vector<std::vector<std::uint8_t>> records;
};

State* state = nullptr;

void load() {
  state = new State;
  const auto path = corpus::corpus_file("2019_01-Hello-Wall_-Start.rvt");
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
  if (!file) return;
  auto table = quelmar::class_table(*file);
  if (!table) return;
  state->table = *table;
  state->grep = std::make_unique<GrepClasses>(GrepClasses::from_class_table(*table));
  state->walk_fields = graphics_reader_fields(*table);
  const auto grep_tag = state->table->tag_of("GRep");
  (void)for_each_graphics_batch(
      *file, element_id_width(*state->table),
      [&](std::span<const std::uint8_t> bytes, std::span<const RecordSpan> spans) {
        for (const RecordSpan& s : spans) {
          if (state->records.size() >= 2000 || s.len < 2 || s.len > 65536) continue;
          const std::uint16_t tag = load_u16le(bytes.data() + s.offset);
          if (!grep_tag || !state->table->derives_from(tag, *grep_tag)) continue;
          state->records.emplace_back(bytes.begin() + s.offset, bytes.begin() + s.offset + s.len);
        }
      });
}

// The same instances, bit for bit: a transform read as a not-a-number never
// equals itself, though both walks read the same bits.
bool same_instances(const std::vector<UnresolvedInstance>& a,
                    const std::vector<UnresolvedInstance>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = a[i].transform.to_array();
    const auto y = b[i].transform.to_array();
    if (a[i].symbol_id != b[i].symbol_id || a[i].grep_id != b[i].grep_id ||
        std::memcmp(x.data(), y.data(), sizeof x) != 0)
      return false;
  }
  return true;
}

void mesh(std::span<const std::uint8_t> body) {
  if (body.size() < 2) return;
  const OverrideLengths none;
  const DecodedRecord record =
      decode_record(*state->table, none, body, 2, load_u16le(body.data()), kElementRootIndex);
  const GrepBuild build = mesh_record_graphics(*state->grep, record);
  const MeshCheck check = check_mesh(build.mesh);
  // The walk's own invariants hold for any input.
  QUELMAR_CHECK(build.mesh.positions.size() == build.mesh.normals.size(), "normals per vertex");
  QUELMAR_CHECK(check.indices_out_of_range == 0, "index beyond the mesh");
  QUELMAR_CHECK(build.mesh.indices.size() % 3 == 0, "whole triangles");
  // Its curved faces held, the record has geometry as it has meshed at once,
  // and draws to it (compared where every vertex is a number).
  GrepBuild held = mesh_record_graphics(*state->grep, record, CurvedFaces::Held);
  QUELMAR_CHECK(has_geometry(held) == has_geometry(build), "held geometry");
  QUELMAR_CHECK(same_instances(held.instances, build.instances), "held instances");
  // Decoded keeping only the fields the walk takes, as the open's graphics
  // pass decodes it: the same objects, and the same build, its curved faces
  // held as there (before any is drawn: drawing reads no record).
  const RecordSpan span{0, 0, body.size(), 0};
  const ArenaDecodedRecord some(*state->table, none, body, span, LongByteLists::Kept,
                                NumberLists::Items, RecordReach::Whole, state->walk_fields.get());
  const DecodedRecord& part = some.record();
  QUELMAR_CHECK(part.error == record.error && part.spans == record.spans &&
                    part.pointer_targets == record.pointer_targets,
                "the walk's fields decode the same objects");
  const RecordBytes bytes{state->table.get(), body};
  const GrepBuild from_part =
      mesh_record_graphics(*state->grep, part, CurvedFaces::Held, nullptr, &bytes);
  QUELMAR_CHECK(same_instances(from_part.instances, held.instances),
                "the walk's fields' instances");
  QUELMAR_CHECK(has_geometry(from_part) == has_geometry(held), "the walk's fields' geometry");
  if (check.non_finite_vertices == 0)
    QUELMAR_CHECK(from_part.mesh == held.mesh && from_part.held == held.held &&
                      from_part.diagnostics == held.diagnostics,
                  "the walk's fields mesh alike");
  // And with what its hidden nodes own decoded without values, as the pass
  // decodes it: the same objects, and the same build, the walk taking the
  // nodes' graphics-info tests as the decode made them.
  NodeVisibility tested;
  const HiddenNodesQuiet hidden(*state->grep, &tested);
  const ArenaDecodedRecord quiet(*state->table, none, body, span, LongByteLists::Kept,
                                 NumberLists::Items, RecordReach::Whole, state->walk_fields.get(),
                                 nullptr, &hidden);
  const DecodedRecord& quieted = quiet.record();
  QUELMAR_CHECK(quieted.error == record.error && quieted.spans == record.spans &&
                    quieted.pointer_targets == record.pointer_targets,
                "quiet subtrees decode the same objects");
  const GrepBuild from_quiet =
      mesh_record_graphics(*state->grep, quieted, CurvedFaces::Held, nullptr, &bytes, &tested);
  QUELMAR_CHECK(same_instances(from_quiet.instances, held.instances), "quiet subtrees' instances");
  QUELMAR_CHECK(has_geometry(from_quiet) == has_geometry(held), "quiet subtrees' geometry");
  if (check.non_finite_vertices == 0)
    QUELMAR_CHECK(from_quiet.mesh == held.mesh && from_quiet.held == held.held &&
                      from_quiet.diagnostics == held.diagnostics,
                  "quiet subtrees mesh alike");
  draw_held_faces(*state->grep, held);
  // Instances were compared above, bit for bit.
  if (check.non_finite_vertices == 0)
    QUELMAR_CHECK(
        held.mesh == build.mesh && held.held == build.held && held.diagnostics == build.diagnostics,
        "held faces drawn");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!state) load();
  if (!state->grep || size < 1) return 0;
  const std::span<const std::uint8_t> input(data, size);
  if (input[0] % 2 == 0) {
    mesh(input.subspan(1));
  } else if (size >= 3 && !state->records.empty()) {
    std::vector<std::uint8_t> body =
        state->records[(input[1] | (input[2] << 8)) % state->records.size()];
    for (std::size_t i = 3; i + 2 < size; i += 3) {
      const std::size_t at = (input[i] | (input[i + 1] << 8)) % body.size();
      body[at] ^= input[i + 2];
    }
    mesh(body);
  }
  return 0;
}
