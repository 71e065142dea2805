// Straight MEP runs: ducts, flexible ducts, pipes, cable trays and
// conduits, each one authored element with the length, offset and section
// parameters a schedule reads, and an elbow fitting where the new run
// starts or ends at an earlier run of the same class at about the same
// height. Millimetres throughout; the model stores feet.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/parametric_frame.hpp"
#include "src/model/edits/parametric_shapes.hpp"
#include "src/model/edits/rebar_mesh_bars.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// Revit's built-in parameter ids.
constexpr std::int64_t kMarkParam = -1001203;             // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;         // ALL_MODEL_INSTANCE_COMMENTS
constexpr std::int64_t kLengthParam = -1004005;           // CURVE_ELEM_LENGTH
constexpr std::int64_t kOffsetParam = -1114132;           // RBS_OFFSET_PARAM
constexpr std::int64_t kCurveWidthParam = -1114101;       // RBS_CURVE_WIDTH_PARAM
constexpr std::int64_t kCurveHeightParam = -1114102;      // RBS_CURVE_HEIGHT_PARAM
constexpr std::int64_t kCurveDiameterParam = -1114103;    // RBS_CURVE_DIAMETER_PARAM
constexpr std::int64_t kPipeDiameterParam = -1140225;     // RBS_PIPE_DIAMETER_PARAM
constexpr std::int64_t kTrayWidthParam = -1140122;        // RBS_CABLETRAY_WIDTH_PARAM
constexpr std::int64_t kTrayHeightParam = -1140121;       // RBS_CABLETRAY_HEIGHT_PARAM
constexpr std::int64_t kConduitDiameterParam = -1140123;  // RBS_CONDUIT_DIAMETER_PARAM

struct TraceKind {
  std::string_view name;  // Russian, for tr
  std::string_view ifc;
  bool round;
  Colour colour;
  std::int64_t first_param;   // width or diameter
  std::int64_t second_param;  // height of a rectangular section
};

constexpr TraceKind kTraceKinds[] = {
    {"Воздуховод",
     "IFCDUCTSEGMENT",
     false,
     {56, 189, 248, 255},
     kCurveWidthParam,
     kCurveHeightParam},
    {"Гибкий воздуховод", "IFCDUCTSEGMENT", true, {125, 211, 252, 255}, kCurveDiameterParam, 0},
    {"Труба", "IFCPIPESEGMENT", true, {34, 197, 94, 255}, kPipeDiameterParam, 0},
    {"Кабельный лоток",
     "IFCCABLECARRIERSEGMENT",
     false,
     {245, 158, 11, 255},
     kTrayWidthParam,
     kTrayHeightParam},
    {"Труба электропроводки",
     "IFCCABLECARRIERSEGMENT",
     true,
     {234, 179, 8, 255},
     kConduitDiameterParam,
     0},
};

ParamValue feet(double mm) { return ParamValue{ParamValue::Double{mm / kMillimetresPerFoot}}; }

// The end of the new run (A first) that touches `e`: within reach of its
// insertion point, or nearer still to a corner of its plan box.
std::optional<PlanPoint> touching_end(const Element& e, const PlanPoint& a, const PlanPoint& b,
                                      double reach, double corner_reach) {
  for (const PlanPoint& end : {a, b}) {
    if (e.insert && std::hypot((*e.insert)[0] * kMillimetresPerFoot - end[0],
                               (*e.insert)[1] * kMillimetresPerFoot - end[1]) <= reach)
      return end;
    const std::array<double, 2> corners[] = {
        {e.lo[0], e.lo[1]}, {e.hi[0], e.hi[1]}, {e.lo[0], e.hi[1]}, {e.hi[0], e.lo[1]}};
    for (const auto& c : corners)
      if (std::hypot(c[0] * kMillimetresPerFoot - end[0], c[1] * kMillimetresPerFoot - end[1]) <=
          corner_reach)
        return end;
  }
  return std::nullopt;
}

}  // namespace

std::expected<ElementId, std::string> Model::place_trace_run(int kind, std::size_t level,
                                                             const PlanPoint& a, const PlanPoint& b,
                                                             double base_offset_mm, double width_mm,
                                                             double height_mm) {
  if (level >= levels.size())
    return std::unexpected(std::string(tr("Выберите уровень для трассы.")));
  const TraceKind& k = kTraceKinds[std::clamp(kind, 0, 4)];
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double z = levels[level].elevation * kMillimetresPerFoot + base_offset_mm;
  if (!(length >= 50) || !std::isfinite(length) || !std::isfinite(z) ||
      !(width_mm > 0 && std::isfinite(width_mm)))
    return std::unexpected(std::string(tr("Проверьте длину, отметку и размер сечения трассы.")));
  if (!k.round && !(height_mm > 0 && std::isfinite(height_mm)))
    return std::unexpected(std::string(tr("Укажите положительную высоту сечения.")));
  auto f = parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm, width_mm});
  if (!f) return std::unexpected(f.error());

  std::vector<std::pair<std::int64_t, ParamValue>> run_params{{kLengthParam, feet(length)},
                                                              {kOffsetParam, feet(base_offset_mm)}};
  MeshBuilder mesh;
  std::string name;
  if (k.round) {
    mesh_add_cylinder(mesh, {a[0], a[1], z}, {b[0], b[1], z}, width_mm, 32);
    run_params.emplace_back(k.first_param, feet(width_mm));
    name = std::string(tr(k.name)) + " Ø" + whole_mm(width_mm);
  } else {
    const double bottom = (z - height_mm / 2) / kMillimetresPerFoot;
    mesh_add_segment_box(mesh, {a[0] / kMillimetresPerFoot, a[1] / kMillimetresPerFoot},
                         {b[0] / kMillimetresPerFoot, b[1] / kMillimetresPerFoot}, bottom, bottom,
                         height_mm / kMillimetresPerFoot, width_mm / kMillimetresPerFoot);
    run_params.emplace_back(k.first_param, feet(width_mm));
    run_params.emplace_back(k.second_param, feet(height_mm));
    name = std::string(tr(k.name)) + " " + whole_mm(width_mm) + "×" + whole_mm(height_mm);
  }
  const ElementId id =
      commit_mesh_element(*this, std::move(mesh), level, k.ifc, name, k.colour, {a[0], a[1], z});

  // A run reports its own length and section, not the box quantities every
  // authored element starts with; undo and redo bring it back from its
  // entry, so the entry carries the same list.
  Element& run = elements.at(id);
  std::vector<std::pair<std::int64_t, ParamValue>> params;
  for (auto& entry : run.params)
    if (entry.first == kMarkParam || entry.first == kCommentsParam) params.push_back(entry);
  params.insert(params.end(), run_params.begin(), run_params.end());
  run.params = params;
  custom_elements.back().element.params = std::move(params);

  // One elbow at most: at the first earlier run of the same class, in id
  // order, that an end of this one touches at about its height.
  const double reach = std::min(std::max(1.25 * width_mm, 120.0), 450.0);
  const double corner_reach = 0.7 * reach;
  const double height_reach = std::max(width_mm, height_mm) + 40;
  std::optional<PlanPoint> at;
  for (const auto& [other_id, e] : elements) {
    if (other_id == id || e.ifc != k.ifc) continue;
    if (!(std::abs((e.lo[2] + e.hi[2]) / 2 * kMillimetresPerFoot - z) <= height_reach)) continue;
    if ((at = touching_end(e, a, b, reach, corner_reach))) break;
  }
  if (!at) return id;
  MeshBuilder fitting;
  if (k.round)
    mesh_add_ellipsoid_mm(fitting, {(*at)[0], (*at)[1], z},
                          {0.58 * width_mm, 0.58 * width_mm, 0.58 * width_mm}, 12, 6);
  else
    mesh_add_plan_box_mm(fitting, *at, {1, 0}, 1.12 * width_mm, 1.12 * width_mm,
                         z - 0.55 * height_mm, z + 0.55 * height_mm);
  std::string fitting_name, fitting_ifc = "IFCDUCTFITTING";
  if (k.ifc.find("DUCT") != std::string_view::npos) {
    fitting_name = tr_format("Отвод воздуховода {0}", whole_mm(width_mm));
  } else if (k.ifc.find("PIPE") != std::string_view::npos) {
    fitting_name = tr_format("Отвод трубы Ø{0}", whole_mm(width_mm));
    fitting_ifc = "IFCPIPEFITTING";
  } else {
    fitting_name = tr_format("Соединительный фитинг {0}", whole_mm(width_mm));
  }
  auto darker = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::max(c - 25, 0)); };
  const Colour colour{darker(k.colour[0]), darker(k.colour[1]), darker(k.colour[2]), 255};
  commit_mesh_element(*this, std::move(fitting), level, fitting_ifc, fitting_name, colour,
                      {(*at)[0], (*at)[1], z});
  return id;
}

}  // namespace dorvek
