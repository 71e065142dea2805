// The 2D symbol readers and the wall-join and wall-parameter readers on
// arbitrary bytes, decoded as records of small real files' class tables (a
// family template for symbols, a project for walls: both load in well under a
// second, so the short run's budget goes to inputs). The first input byte
// chooses the form:
//   0: the rest is a graphics record body: plan lines, circle symbols, tag
//      outlines and paper symbols (with the template's graphic styles);
//   1: the rest is an element record body: wall join partners, and the
//      wall's level parameter moved to another level;
//   2: the rest is an RTF stream read as a text note's plain text.
// Seeds (fuzz/seeds/fuzz_symbols/) are small real records of each form.
// Every walk is bounded per record, so every input finishes quickly.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/paper_symbols.hpp"
#include "quelmar/grep_mesh/plan_tag_outlines.hpp"
#include "quelmar/grep_mesh/symbol_scans.hpp"
#include "quelmar/grep_mesh/wall_join_partners.hpp"
#include "quelmar/native_notes/rtf_text.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/wall_constraints/wall_id_parameter.hpp"

namespace {

using namespace quelmar;

struct State {
  std::shared_ptr<const ClassTable> table;  // of the family template
  std::unique_ptr<GrepClasses> grep;
  StyleTable styles;
  std::shared_ptr<const ClassTable> walls;  // of the project
};

State* state = nullptr;

void load() {
  state = new State;
  auto family =
      RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file("2020_Furniture.rft")));
  auto project = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-params-v20.rvt")));
  if (!family || !project) return;
  auto table = quelmar::class_table(*family);
  auto walls = quelmar::class_table(*project);
  if (!table || !walls) return;
  state->table = *table;
  state->walls = *walls;
  state->grep = std::make_unique<GrepClasses>(GrepClasses::from_class_table(*table));
  state->grep->direction = {0, 0, 1};
  GraphicStyleContext ctx =
      graphic_style_context(**table, element_id_width(**table), state->styles.styles,
                            state->styles.pen_widths, state->styles.solid_fill_patterns);
  (void)collect_graphic_style_records(*family, ctx);
}

DecodedRecord decode(const ClassTable& table, std::span<const std::uint8_t> body) {
  const OverrideLengths none;
  return decode_record(table, none, body, 2, load_u16le(body.data()), kElementRootIndex);
}

void graphics(std::span<const std::uint8_t> body) {
  const DecodedRecord record = decode(*state->table, body);
  const SymbolGrep symbols{*state->grep};
  for (const FloorSymbolSegment& s : symbols.extract_floor_symbols(record))
    QUELMAR_CHECK(std::isfinite(s.start[0]) && std::isfinite(s.end[1]), "finite plan lines");
  if (const auto r = symbols.circle_radius_of_record(record))
    QUELMAR_CHECK(*r > 0 && std::isfinite(*r), "a positive radius");
  if (const auto outline = symbols.extract_floor_line_graphics(record))
    QUELMAR_CHECK(outline->size() <= record.objects.size() * kTagOutlineCurvePieces,
                  "bounded outline");
  if (const auto paper = symbols.extract_paper_symbols(record, state->styles))
    for (const FilledRegion& region : paper->regions)
      QUELMAR_CHECK(region.outline.size() >= 3, "regions of three points or more");
  (void)symbols.transform_of_value(record.objects.empty() ? ArchiveValue{}
                                                          : ArchiveValue{record.objects[0].object});
}

void wall(std::span<const std::uint8_t> body) {
  DecodedRecord record = decode(*state->walls, body);
  const Object* root = record.root();
  const auto id = root ? field_element_id(*root, "m_id") : std::nullopt;
  if (const auto partners = wall_join_partners(*state->walls, record, id.value_or(0)))
    QUELMAR_CHECK(!partners->contains(id.value_or(0)), "a wall is not its own partner");
  if (const auto changed = set_wall_id_parameter(record, kWallBaseConstraintParam, 12345);
      changed && *changed)
    QUELMAR_CHECK(**changed < record.objects.size(), "a changed object of the record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!state) load();
  if (!state->grep || size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (rest.size() >= 2) graphics(rest);
      break;
    case 1:
      if (rest.size() >= 2) wall(rest);
      break;
    default: (void)rtf_to_plain_text(rest); break;
  }
  return 0;
}
