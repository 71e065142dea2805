// The straight wall edits on arbitrary bytes, decoded as records of a small
// real project's class table. The first input byte chooses the form:
//   0: the rest is a wall's element record body: its driving line, height
//      and sketch planes rewritten for a line 5 ft longer;
//   1: the rest is a wall's graphics record body: its solid stretched from
//      a 10 ft line to a 15 ft one, re-meshed and checked.
// Seeds (fuzz/seeds/fuzz_wall_edits/) are the element and graphics records
// of one real wall. Meshing is bounded per record, so every input finishes
// quickly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_brep/wall_brep_rebuild.hpp"

namespace {

using namespace quelmar;

std::shared_ptr<const ClassTable>* table = nullptr;

void load() {
  table = new std::shared_ptr<const ClassTable>;
  auto project = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-params-v20.rvt")));
  if (!project) return;
  if (auto t = quelmar::class_table(*project)) *table = *t;
}

DecodedRecord decode(std::span<const std::uint8_t> body) {
  const OverrideLengths none;
  return decode_record(**table, none, body, 2, load_u16le(body.data()), kElementRootIndex);
}

void check_positions(const std::vector<std::uint64_t>& changed, const DecodedRecord& record) {
  for (std::uint64_t p : changed)
    QUELMAR_CHECK(p < record.objects.size(), "a changed object of the record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!table) load();
  if (!*table || size < 3) return 0;
  DecodedRecord record = decode({data + 1, size - 1});
  if (data[0] % 2 == 0) {
    const auto request = wall_curve_request(1, {0, 0, 0}, {15, 0, 0}, std::nullopt);
    QUELMAR_CHECK(request.has_value(), "a valid request");
    WallEditCells cells;
    if (const auto changed = rewrite_wall_curve(*request, cells, **table, record)) {
      check_positions(*changed, record);
      QUELMAR_CHECK(cells.axis && cells.height > 0, "the curve edit leaves its axis and height");
    }
  } else {
    const StraightWallLine old_line{{0, 0}, {1, 0}, 10}, new_line{{0, 0}, {1, 0}, 15};
    // Every demand on the old solid: any, a plain box, a box with ends anywhere.
    const auto shape = static_cast<WallSolidDemand>((data[0] >> 1) % 3);
    if (const auto rebuilt = rebuild_wall_brep(**table, record, old_line, new_line, 0, 10, shape))
      check_positions(rebuilt->changed, record);
  }
  return 0;
}
