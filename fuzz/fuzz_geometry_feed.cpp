// Feeds arbitrary bytes to a geometry scan built on a real file's class
// table, then finishes the model and writes its engine-state snapshot, as
// extraction does. The first input byte chooses the form:
//   0: the rest is a stored partition stream (frame headers and deflated
//      members), fed run by run;
//   1: the rest is inflated records, handed to the graphics, element and
//      plain passes as one frame of each kind.
// Seeds (fuzz/seeds/fuzz_geometry_feed/) are small partitions and record
// runs. Inflation is capped at 4 MiB per input and instance resolution by
// its step budget, so every input finishes quickly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

constexpr std::uint64_t kFuzzInflateLimit = 4u << 20;

std::shared_ptr<const ClassTable>* table = nullptr;

void load() {
  table = new std::shared_ptr<const ClassTable>();
  auto file = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2019_01-Hello-Wall_-Start.rvt")));
  if (!file) return;
  if (auto classes = quelmar::class_table(*file)) *table = *classes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!table) load();
  if (!*table || size < 1) return 0;
  auto scan = GeometryScan::create(*table);
  if (!scan) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    (void)feed_stored_partition(*scan, rest, kFuzzInflateLimit);
  } else {
    const std::vector<FrameSpan> frames = {{0, rest.size(), kGraphicsFrameKind},
                                           {0, rest.size(), kElementFrameKind},
                                           {0, rest.size(), kPlainFrameKind}};
    scan_partition_payload(*scan, rest, frames);
  }
  const ModelGeometry model = std::move(*scan).finish();
  for (const auto& [id, placements] : model.instances)
    for (const MeshInstance& placement : placements)
      QUELMAR_CHECK(placement.mesh_index < model.meshes.size(), "placement of a missing mesh");
  QUELMAR_CHECK(model.unresolved_ids.size() == model.unresolved_instances, "unresolved count");
  const auto snapshot = encode_engine_state(model);
  QUELMAR_CHECK(read_engine_state(snapshot).has_value(), "snapshot reads back");
  return 0;
}
