// The native record readers read inflated partition bytes of any shape:
// every reader runs over the input as a batch of tagged records with both id
// widths, against a class table that holds the classes they look for. They
// must never read outside the batch nor keep anything they were not given.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_set>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/native_records/detail_line_plainness.hpp"
#include "quelmar/native_records/floor_symbols.hpp"
#include "quelmar/native_records/linear_dimension_record.hpp"
#include "quelmar/native_records/native_detail_lines.hpp"
#include "quelmar/native_records/native_dimensions.hpp"
#include "quelmar/native_records/native_grids.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_records/paper_symbols.hpp"
#include "quelmar/native_records/room_separation_lines.hpp"
#include "quelmar/native_records/wall_joins.hpp"

namespace {

using namespace quelmar;

// The table is built on the first call and then kept for the life of the process, so every input
// and both id widths are read against the same class tags. The references handed to the contexts
// below stay valid for the same reason.
const ClassTable& table() {
  static const ClassTable t = [] {
    using namespace quelmar::testing;
    // Classes are added in dependency order, since a field that names another class needs the tag
    // that add() returned for it.
    TableBuilder b;
    // Puts the three fields every element class here starts with ahead of the class's own. The
    // list is taken by value because its entries are moved out.
    const auto element = [](std::vector<FieldDef> own) {
      std::vector<FieldDef> f{field("m_id", type_word(4)), field("m_famId", type_word(4)),
                              field("m_ownerDBViewId", type_word(4))};
      for (FieldDef& d : own) f.push_back(std::move(d));
      return f;
    };
    const std::uint16_t plane = b.add(
        "Plane", {field("m_origin", type_word(7, 0, 5)), field("m_xVec", type_word(7, 0, 5))});
    const std::uint16_t owned =
        b.add("Owned", {field("m_value", type_word(7)), field("m_next", type_word(0, 1))});
    // What the dimension-string and detail-curve readings look for: reference
    // points, a style, a dimension line, references naming elements, a
    // curve driver owning its curve.
    const std::uint16_t line = b.add(
        "GLine", {field("m_origin", type_word(7, 0, 5)), field("m_dirVec", type_word(7, 0, 5)),
                  field("m_endParams", type_word(7, 0, 5))});
    // Must be added before DimWitness, whose m_geomRef field carries this tag.
    const std::uint16_t reference = b.add("Reference", {field("m_elemId", type_word(4))});
    b.add("DimWitness", {field("m_geomRef", type_word(14), {}, reference)});
    b.add("CurveDriver", {field("m_pCrv", type_word(0, 1))});
    // A function and not a stored list: element() empties the list it is given, and the curve
    // class extends its own copy, so each use needs a fresh one.
    const auto shared_fields = [] {
      return std::vector<FieldDef>{
          field("m_text", type_word(8)),
          field("m_pSurface", type_word(0, 1)),
          field("m_pGStyle", type_word(0, 1)),
          field("m_list", type_word(4, 0, 5)),
          field("m_flag", type_word(1)),
          field("m_refPnts", type_word(13, 0, 5), {}, {}, field("item", type_word(7, 0, 5))),
          field("m_styleSymbolId", type_word(4)),
          field("m_pDimLine", type_word(0, 1)),
          field("m_pCurveDriver", type_word(0, 1))};
    };
    // These names share one layout of 12 fields, the 3 common ones and 9 shared ones. "Level" has
    // to stay in the list: the entry point dereferences its tag without testing it.
    for (const char* name :
         {"Level", "Grid", "GridAttributes", "ExtentElem", "DBViewPlan", "LinearDimString",
          "SketchPlane", "GStyleElem", "FillPatternElem", "PenWidthTableElem", "UnitsElem",
          "FontElem", "DimensionStyle", "VWall"})
      b.add(name, element(shared_fields()));
    // A curve also says whether it bounds rooms, and on which level.
    std::vector<FieldDef> curve = shared_fields();
    for (const char* flag : {"m_detail", "m_moribund", "m_areaSeparation"})
      curve.push_back(field(flag, type_word(1)));
    curve.push_back(field("m_assocLevelId", type_word(4)));
    // CurveElem ends up with 16 fields: 3 common, 9 shared, 3 flags and the level id.
    b.add("CurveElem", element(std::move(curve)));
    (void)line;
    (void)plane;
    (void)owned;
    return b.build();
  }();
  return t;
}

// Serves as the type argument of the floor symbol, plan line and paper symbol contexts. Its item
// types are plain int, which is why the output maps below hold int, and most answers are just the
// record's object count, so the visitors' own handling of records is what gets exercised.
struct Grep {
  using FloorSymbolItem = int;
  using PlanLineItem = int;
  using PaperSymbol = int;
  using SymbolOptions = int;
  const ClassTable& classes() const { return table(); }
  // Spreads the tags over the kinds 0 to 6, so tag 15 gives kind 1.
  std::uint8_t class_kind(std::uint16_t tag) const { return tag % 7; }
  std::optional<double> circle_radius_of_record(const DecodedRecord& r) const {
    // Never empty: a record of three objects has radius 3.0, and one without objects has radius 0.
    return r.objects.size();
  }
  std::optional<SymbolTransform> transform_of_value(const ArchiveValue&) const {
    return SymbolTransform{};
  }
  std::vector<int> extract_floor_symbols(const DecodedRecord& r) const {
    return {static_cast<int>(r.objects.size())};
  }
  std::optional<std::vector<int>> extract_floor_line_graphics(const DecodedRecord& r) const {
    return std::vector<int>{static_cast<int>(r.objects.size())};
  }
  // Gives a value for every record and ignores the options, so an int is enough for them.
  std::optional<int> extract_paper_symbols(const DecodedRecord& r, const int&) const {
    return static_cast<int>(r.objects.size());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> run(data, size);
  const ClassTable& classes = table();
  // All contexts and outputs are made anew inside the loop, so nothing found with 4-byte ids is
  // carried into the pass with 8-byte ids.
  for (const unsigned width : {4u, 8u}) {
    const std::vector<RecordSpan> spans = scan_tagged_records(run, width);
    // The same ids are kept twice, unsigned here and signed in the set below, because the contexts
    // ask for different types. An id with all 64 bits set is -1 in the signed set, and repeated
    // ids collapse to one in both.
    std::unordered_set<std::uint64_t> live;
    std::set<std::int64_t> ids;
    for (const RecordSpan& span : spans) {
      // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow in
      // offset plus length. With size 100, offset 90 and length 20, 20 exceeds the 10 bytes left
      // and the run aborts.
      if (span.offset > size || span.len > size - span.offset) std::abort();
      live.insert(span.id);
      ids.insert(static_cast<std::int64_t>(span.id));
    }
    std::vector<LevelElevation> levels;
    LevelElevationContext level_ctx{width, *classes.tag_of("Level"), classes, levels};
    visit_level_elevation_records(level_ctx, run, spans);
    // A record may yield one level at most.
    if (levels.size() > spans.size()) std::abort();

    GridRecordOutputs grid_out;
    GridTypeInfo types;
    GridRecordContext grid_ctx{width,
                               classes,
                               kGridClassesWithExtents,
                               live,
                               [](std::string_view name, const Object&) {
                                 // Accepts every grid it is shown, whatever its object holds, and
                                 // copies the name into the result.
                                 return std::optional(GridLine{std::string(name), {}, {}, 0, 0});
                               },
                               [](const Object&) { return true; },
                               grid_out,
                               &types};
    visit_grid_records(grid_ctx, run, spans);
    // Finished and incomplete grids are bounded together, so a record counted as both would break
    // the limit when every span is a grid.
    if (grid_out.grids.size() + grid_out.incomplete_grids > spans.size()) std::abort();

    DimensionContextOutputs dims;
    DimensionRecordReaders readers;
    readers.read_linear_dimension = [](const ClassTable&, const DecodedRecord&, std::int64_t id,
                                       std::int64_t view) {
      // Hands back the id and view it was given with no reference points, so this pass does not
      // depend on what the record's fields hold.
      LinearDimensionReading r;
      r.dimension.id = id;
      r.dimension.owner_view_id = view;
      return std::optional(r);
    };
    DimensionContext dim_ctx{width, live, classes, readers, dims};
    visit_dimension_context_records(dim_ctx, run, spans);

    // The readers the editor model hands in, over the same records.
    DimensionContextOutputs read_dims;
    DimensionContext read_dim_ctx{
        width, live, classes, {read_linear_dimension_record, {}, {}}, read_dims};
    visit_dimension_context_records(read_dim_ctx, run, spans);
    // This holds only for the real reader's output; the made-up readings of the pass above carry
    // no points and are kept in separate outputs.
    for (const NativeDimension& d : read_dims.existing_dimensions)
      if (d.reference_points.size() < 2) std::abort();
    DetailLineContextOutputs read_lines;
    // The fourth argument is false here and true in the two later detail line contexts, so the
    // visitor runs with both settings.
    DetailLineContext read_line_ctx{width,     live, classes, false, {detail_curve_line, {}, {}},
                                    read_lines};
    visit_detail_line_context_records(read_line_ctx, run, spans);
    // The writer's readers: a view's sketch plane and a line's plainness.
    DetailLineContextOutputs planes;
    DetailLineContext plane_ctx{
        width,
        live,
        classes,
        true,
        {detail_curve_line,
         [](const Object& root, const Object& line) { return is_plain_detail_line(root, line); },
         read_sketch_plane_elevation},
        planes};
    visit_detail_line_context_records(plane_ctx, run, spans);
    // The elevations come from doubles in arbitrary bytes, which may well be NaN or infinite; none
    // of those may reach the outputs.
    for (const auto& [plane, at] : planes.sketch_planes)
      if (!std::isfinite(at.second)) std::abort();

    std::vector<RoomSeparationLine> separation_lines;
    visit_room_separation_lines(classes, run, spans, live, separation_lines);
    // Each line must come from an id in the batch and name a positive level. The coordinates are
    // tested through their sum: a NaN or infinity in any of them stays in it, and infinity plus
    // minus infinity is NaN, so the sum is finite only if all four are.
    for (const RoomSeparationLine& line : separation_lines)
      if (!live.contains(static_cast<std::uint64_t>(line.id)) || line.level_id <= 0 ||
          !std::isfinite(line.start[0] + line.start[1] + line.end[0] + line.end[1]))
        std::abort();

    DetailLineContextOutputs lines;
    DetailLineReaders line_readers;
    line_readers.read_detail_curve = [](const ClassTable&, const DecodedRecord& r) {
      // For 2 objects the answer is 5 while the last index is 1, and for none it is 3, so the
      // visitor has to check the index before using it.
      return std::optional<std::uint64_t>(r.objects.size() + 3);  // out of range on purpose
    };
    DetailLineContext line_ctx{width, live, classes, true, line_readers, lines};
    visit_detail_line_context_records(line_ctx, run, spans);

    std::map<std::int64_t, GraphicStyleEntry> styles;
    std::optional<PenWidthTable> pens;
    std::set<std::int64_t> solid;
    GraphicStyleContext style_ctx = graphic_style_context(classes, width, styles, pens, solid);
    visit_graphic_style_records(style_ctx, run, spans);

    const Grep grep;
    // A copy, as the context takes a set it could change; ids must stay whole for the plan line,
    // paper symbol and wall join passes that follow.
    std::set<std::int64_t> wanted = ids;
    std::map<std::int64_t, double> radii;
    std::map<std::int64_t, SymbolInstance> instances;
    std::map<std::int64_t, std::vector<int>> symbols;
    const std::set<std::int64_t> radius_ids(ids.begin(), ids.end());
    std::map<std::int64_t, std::int64_t> instance_ids;
    for (const std::int64_t id : ids) instance_ids[id] = id + 1;
    FloorSymbolContext<Grep> floor{width,        wanted, grep,      {},
                                   instance_ids, radii,  instances, symbols};
    (void)visit_floor_symbol_records(floor, run);
    std::set<std::int64_t> wanted_lines = ids;
    std::map<std::int64_t, std::vector<int>> plan_lines;
    PlanLineContext<Grep> plan{width, wanted_lines, grep, plan_lines};
    (void)visit_plan_line_records(plan, run);
    std::set<std::int64_t> wanted_paper = ids;
    std::map<std::int64_t, int> paper;
    const int options = 1;
    // The options are passed as an int because that is what Grep names as its SymbolOptions.
    PaperSymbolContext<Grep> paper_ctx{width, wanted_paper, grep, options, paper};
    (void)visit_paper_symbol_records(paper_ctx, run);

    std::set<std::int64_t> seen;
    std::map<std::int64_t, int> joins;
    // The wall pass is given ids itself, not a copy, and a seen set that starts empty for each
    // width.
    WallJoinContext<int> wall_ctx{width,
                                  ids,
                                  seen,
                                  classes,
                                  [](const ClassTable&, const DecodedRecord& r, std::int64_t) {
                                    // Every record it is asked about gets an answer, its object
                                    // count, whatever the wall id.
                                    return std::optional<int>(static_cast<int>(r.objects.size()));
                                  },
                                  joins};
    (void)visit_wall_join_records(wall_ctx, run);
    (void)radius_ids;
  }
  return 0;
}
