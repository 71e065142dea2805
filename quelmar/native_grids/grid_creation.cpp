/*
 * Adds straight grids to a project by describing copies of one of its own grids as record edits
 * and committing them together. create_native_grids opens the bytes, takes the prototype, the used
 * names and the next free id from the project, and checks each request as it collects edits.
 * build_grid_copy_edits turns a request into edits whose callbacks do the work later, by record
 * kind: header and graphics are checked and left as they are, the element record gets the new name
 * and line. A callback answers with the positions of the objects it changed, or with the text of
 * its refusal.
 */
#include "quelmar/native_grids/grid_creation.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_grids/grid_header.hpp"
#include "quelmar/native_grids/grid_movement.hpp"
#include "quelmar/native_grids/grid_records.hpp"
#include "quelmar/native_records/grid_plane_line.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/copy_edit.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kUnsupportedCopy = "unsupported native grid record";

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// Takes decoded code points, not bytes. Zero width space U+200B lies just past the 0x2000 to
// 0x200A range, so a name made of it counts as not blank.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The minimum length also protects write_grid_to_plane, which divides by the segment's length:
// equal ends would give it 0 / 0. The length is measured in plan, so ends 3 ft and 4 ft apart in x
// and y are 5 ft apart.
bool valid_request(const NativeGrid& g) {
  const double numbers[] = {g.start[0], g.start[1], g.end[0], g.end[1], g.bottom, g.top};
  for (double n : numbers)
    if (!std::isfinite(n)) return false;
  return g.bottom < g.top && std::hypot(g.end[0] - g.start[0], g.end[1] - g.start[1]) >= 1e-6 &&
         !blank_grid_name(g.name);
}

// Checks without changing, hence the empty list on success. The box must be present and Null,
// since nothing here would fit a stored box to the new line. `id` is the copy's id, not the
// source's, so a parent entry that still names the source is refused.
NumbersOrRefusal copy_header(const ClassTable& classes, const DecodedRecord& rec, std::int64_t id,
                             std::int64_t type) {
  const Object& root = *rec.root();
  const ArchiveValue* box = root.field("m_pBBox");
  if (!object_class_is(classes, root, "ElementHeader") ||
      record_category_id(rec) != kGridsCategory || box == nullptr ||
      box->get_if<av::Null>() == nullptr)
    return std::unexpected(std::string(kUnsupportedCopy));
  if (!header_parents_only(classes, rec, [&](std::int64_t p) { return p == id || p == type; }))
    return std::unexpected("grid header has an external dependency");
  return std::vector<std::uint64_t>{};
}

// The class, the type and the two planes are checked before the first write. write_grid_to_plane
// can still refuse after the name was replaced, so `rec` is not to be used once this has refused.
NumbersOrRefusal copy_grid(const ClassTable& classes, DecodedRecord& rec, const NativeGrid& grid,
                           std::int64_t type) {
  Object& root = rec.objects.front().object;
  if (!object_class_is(classes, root, "Grid") || !is_plain_grid(root) ||
      field_element_id(root, "m_attrId") != type)
    return std::unexpected(std::string(kUnsupportedCopy));
  std::vector<std::uint64_t> planes;
  for (std::uint64_t i = 0; i < rec.objects.size(); ++i)
    if (object_class_is(classes, rec.objects[i].object, "Plane")) planes.push_back(i);
  if (planes.size() != 2)
    return std::unexpected("expected two vertical surfaces in the straight grid");
  for (std::uint64_t at : planes)
    if (!grid_line_of_plane(grid.name, rec.objects[at].object))
      return std::unexpected("expected two vertical surfaces in the straight grid");
  ArchiveValue* text = root.field("m_text");
  if (text == nullptr) return std::unexpected("unnamed grid");
  *text = av::Str{grid.name};
  // Position 0 is the root, whose text was just replaced. With planes at positions 2 and 5 the
  // answer is {0, 2, 5}.
  std::vector<std::uint64_t> changed{0};
  for (std::uint64_t at : planes) {
    if (auto w = write_grid_to_plane(rec.objects[at].object.fields, grid); !w)
      return std::unexpected(std::move(w.error()));
    changed.push_back(at);
  }
  return changed;
}

NumbersOrRefusal grid_copy_edit(const ClassTable& classes, DecodedRecord& rec,
                                const NativeGrid& grid, std::int64_t id, std::int64_t type,
                                std::uint8_t kind) {
  // The cases below dereference the root, so this test has to come first.
  if (!rec.root()) return std::unexpected("empty native grid record");
  switch (kind) {
    case 0: return copy_header(classes, rec, id, type);
    case 1: return copy_grid(classes, rec, grid, type);
    // The graphics record passes unchanged if its root is a "SerializedDummy". Another class falls
    // through to the refusal, as no code here would rewrite its content for the new line.
    case 2:
      if (object_class_is(classes, *rec.root(), "SerializedDummy"))
        return std::vector<std::uint64_t>{};
      [[fallthrough]];
    default: return std::unexpected(std::string(kUnsupportedCopy));
  }
}

}  // namespace

// Decodes UTF-8 by hand and stops at the first character that is not white space. The bytes E2 80
// 83 give 2, then 0x80, then 0x2003, which is white space.
bool blank_grid_name(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A stray continuation byte, an overlong lead (C0, C1) or a sequence cut off by the end makes
    // the name not blank; the length test also keeps the loop below inside the string.
    if (lead >= 0x80 && (lead < 0xC2 || i + n > name.size())) return false;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    if (!white_space(c)) return false;
    i += n;
  }
  return true;
}

std::vector<RecordEdit> build_grid_copy_edits(const NativeGrid& grid, std::int64_t source,
                                              std::int64_t id, std::int64_t type) {
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    RecordEdit edit;
    edit.new_record_id = static_cast<std::uint64_t>(id);
    edit.label = fmt::format("Grid {} ({})", grid.name, id);
    // The edit reads the record of `source`, while new_record_id above gives the id it is stored
    // under.
    edit.element_id = static_cast<std::uint64_t>(source);
    edit.record_kind = kind;
    edit.edit_fn = copy_edit_wrapper(
        [grid, id, type, kind](const ClassTable& classes, DecodedRecord& rec) {
          return grid_copy_edit(classes, rec, grid, id, type, kind);
        },
        source, id);
    edits.push_back(std::move(edit));
  }
  return edits;
}

RvtResult<CommitReport> create_native_grids(std::vector<std::uint8_t> bytes,
                                            std::span<const NativeGrid> grids) {
  if (grids.empty()) return unchanged_commit(std::move(bytes));
  SharedBytes shared(std::move(bytes));
  std::vector<RecordEdit> edits;
  {
    auto file = RvtFile::open_shared(shared, kGridWriterLimits);
    if (!file) return fail(file.error());
    auto records = read_grid_records(*file);
    if (!records) return fail(records.error());
    auto next = next_free_element_id(*file);
    if (!next) return fail(next.error());
    if (records->grid_type_ids.empty())
      return fail(refusal("project has no native GridAttributes type"));
    auto info = basic_file_info(*file);
    if (!info) return fail(info.error());
    // A working copy that also collects the names of this call, so two requests for "A" clash even
    // when the project has no "A".
    std::unordered_set<std::string> names = records->seen_names;
    std::int64_t id = *next;
    for (const NativeGrid& grid : grids) {
      if (!valid_request(grid) || !names.insert(grid.name).second)
        return fail(refusal(fmt::format("invalid or duplicate native grid {}", grid.name)));
      // Only a plain grid of the project itself is copied: no built-in grid
      // record is shipped, as no grid of a known template fits one.
      if (!records->prototype)
        return fail(refusal(
            fmt::format("no compatible straight grid prototype for Revit {}", info->version)));
      const auto [source, type] = *records->prototype;
      auto copy = build_grid_copy_edits(grid, source, id, type);
      std::move(copy.begin(), copy.end(), std::back_inserter(edits));
      // Tested before the increment, which would overflow. A grid that lands on the largest id is
      // therefore refused even when it is the last one.
      if (id == std::numeric_limits<std::int64_t>::max()) return fail(refusal("grid id overflow"));
      ++id;
    }
  }
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  return apply_record_edits_with_ids(std::move(*owned), std::move(edits), {});
}

}  // namespace quelmar
