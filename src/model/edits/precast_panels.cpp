// The precast workflow's two plan operations: cutting a straight wall or a
// rectangular slab into panels of a chosen length (one undo step that hides
// the element and adds the panels), and putting a Ø16 reinforcing mesh
// into one panel. Both work on the element's upright box in millimetres
// and refuse, before anything changes, what they cannot cut or reinforce.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/rebar_mesh_bars.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// Panels stand 10 mm apart: 5 mm off each joint, the outer ends flush.
constexpr double kHalfJointMm = 5;
constexpr double kMinPanelMm = 20;
constexpr double kMaxPanels = 1024;
// Bars lie 40 mm inside every face: 32 mm cover and half a Ø16 bar.
constexpr double kBarInsetMm = 40;
constexpr double kMinMeshPanelMm = 96;
// Meshes hold 32-bit floats: a wall drawn 4000 mm long measures a few
// ten-thousandths of a millimetre more or less, which must neither add a
// sliver panel nor refuse a panel of exactly the smallest size.
constexpr double kMeasureSlackMm = 0.01;

constexpr std::array<std::uint8_t, 4> kPanelColour{187, 182, 174, 255};
constexpr std::array<std::uint8_t, 4> kMeshColour{166, 66, 48, 255};

constexpr std::string_view kWallPanel = "Стеновая панель";
constexpr std::string_view kFloorPanel = "Панель перекрытия";

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

std::size_t level_index_of(const Model& model, const Element& element) {
  const Level* level = model.level_of_element(element);
  if (!level) return 0;
  for (std::size_t k = 0; k < model.levels.size(); ++k)
    if (model.levels[k].id == level->id) return k;
  return 0;
}

// A panel's name begins with its kind, in the language it was cut in or
// untranslated.
bool named(const std::string& name, std::string_view kind) {
  return name.starts_with(kind) || name.starts_with(tr(kind));
}

double box_middle(const Element& e, std::size_t axis) {
  return (e.lo[axis] + e.hi[axis]) / 2 * kMillimetresPerFoot;
}

// Square of the plan distance in millimetres from a point to an element's box.
double distance_sq_to_box(const Element& e, const std::array<double, 2>& p) {
  double sum = 0;
  for (std::size_t k = 0; k < 2; ++k) {
    const double d =
        std::max({e.lo[k] * kMillimetresPerFoot - p[k], 0.0, p[k] - e.hi[k] * kMillimetresPerFoot});
    sum += d * d;
  }
  return sum;
}

// Each live tag on the cut element goes to the panel that holds the point
// its anchor is drawn at, or the nearest one; its tagged middle moves with
// it, so the tag stays where it is drawn.
std::vector<history::TagRetarget> tag_heirs(const Model& model, const Element& cut,
                                            const std::vector<ElementId>& panels) {
  std::vector<history::TagRetarget> out;
  for (std::size_t i = 0; i < model.gost.live_tags.size(); ++i) {
    const LiveTag& tag = model.gost.live_tags[i];
    if (tag.target_id != cut.id) continue;
    std::array<double, 2> drawn = tag.anchor;
    if (tag.target_at)
      for (std::size_t k = 0; k < 2; ++k) {
        const double shift = box_middle(cut, k) - (*tag.target_at)[k];
        if (std::isfinite(shift)) drawn[k] += shift;
      }
    const Element* heir = nullptr;
    double best = 0;
    for (ElementId id : panels) {
      const Element* panel = model.element(id);
      if (!panel) continue;
      const double d = distance_sq_to_box(*panel, drawn);
      if (!heir || d < best) heir = panel, best = d;
    }
    if (!heir) continue;
    std::optional<std::array<double, 2>> to_at = tag.target_at;
    if (to_at)
      for (std::size_t k = 0; k < 2; ++k) (*to_at)[k] += box_middle(*heir, k) - box_middle(cut, k);
    out.push_back({i, cut.id, heir->id, tag.target_at, to_at});
  }
  return out;
}

}  // namespace

std::expected<std::vector<ElementId>, std::string> Model::segment_into_panels(
    ElementId id, double panel_length_mm) {
  const auto found = elements.find(id);
  if (found == elements.end()) return refusal("Элемент не найден.");
  // The panels are new authored elements, saved as DirectShapes.
  if (auto refused = authored_addition_refusal(*this, levels.size()))
    return std::unexpected(std::move(*refused));
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  const Element& element = found->second;
  const bool wall = element.ifc.starts_with("IFCWALL");
  if (!wall && !element.ifc.starts_with("IFCSLAB"))
    return refusal("Выберите прямую стену или прямоугольную плиту.");
  if (pinned.contains(id)) return refusal("Перед сегментированием открепите элемент.");
  const auto extent = rectangular_extent(element);
  if (!extent || !extent->exact)
    return refusal(
        "Для сегментирования требуется прямоугольный элемент без вырезов и перепадов высоты.");
  // A length that is no number passes here and is refused with the count.
  if (panel_length_mm < kMinPanelMm)
    return refusal("Размер панели должен превышать ширину монтажного шва.");
  const double total = extent->length;
  const double wanted = std::ceil((total - kMeasureSlackMm) / panel_length_mm);
  if (!std::isfinite(wanted) || wanted > kMaxPanels || !(total > 0))
    return refusal("Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов.");
  const unsigned n = std::max(1u, static_cast<unsigned>(wanted));
  if (n <= 1) return refusal("Длина элемента уже укладывается в заданный размер панели.");

  const std::size_t level_index = level_index_of(*this, element);
  const std::string base(tr(wall ? kWallPanel : kFloorPanel));
  const double pitch = total / n;
  const std::array<double, 2> axis = extent->axis;
  const std::array<double, 2> first{extent->centre[0] - total / 2 * axis[0],
                                    extent->centre[1] - total / 2 * axis[1]};
  const auto along = [&](double t) {
    return std::array<double, 2>{(first[0] + t * axis[0]) / kMillimetresPerFoot,
                                 (first[1] + t * axis[1]) / kMillimetresPerFoot};
  };
  const double bottom = extent->bottom / kMillimetresPerFoot;
  const double height = extent->height / kMillimetresPerFoot;
  const double width = extent->width / kMillimetresPerFoot;
  std::vector<ElementId> panels;
  for (unsigned j = 0; j < n; ++j) {
    const double from = j * pitch + (j == 0 ? 0 : kHalfJointMm);
    const double to = (j + 1) * pitch - (j + 1 == n ? 0 : kHalfJointMm);
    const auto start = along(from), end = along(to);
    MeshBuilder builder;
    mesh_add_segment_box(builder, start, end, bottom, bottom, height, width);
    BuiltMesh built = mesh_from_buffers(std::move(builder));
    panels.push_back(add_custom_element("IFCBUILDINGELEMENTPART",
                                        tr_format("{0} {1} из {2}", base, j + 1, n), level_index,
                                        std::move(built.mesh), built.box, kPanelColour,
                                        std::array<double, 4>{start[0], start[1], bottom, 0}));
  }
  std::vector<history::TagRetarget> heirs = tag_heirs(*this, element, panels);
  coalesce_addition_steps(panels, id);
  // Only a cut that became one step with the element hidden moves the tags.
  auto* change = std::get_if<history::ElementsChanged>(&history->undo.back().kind);
  if (change && change->removed == std::vector<ElementId>{id}) {
    change->retargeted = std::move(heirs);
    follow_retargeted(*this, change->retargeted, true);
  }
  return panels;
}

std::expected<ElementId, std::string> Model::add_panel_rebar_mesh(ElementId id,
                                                                  double bar_spacing_mm) {
  const auto found = elements.find(id);
  if (found == elements.end()) return refusal("Панель не найдена.");
  if (auto refused = authored_addition_refusal(*this, levels.size()))
    return std::unexpected(std::move(*refused));
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  const Element& panel = found->second;
  if (panel.ifc != "IFCBUILDINGELEMENTPART")
    return refusal("Выберите сборную стеновую панель или панель перекрытия.");
  const auto extent = rectangular_extent(panel);
  if (!extent || !extent->exact)
    return refusal("Для арматурной сетки требуется прямоугольная панель.");
  const double a = extent->length, w = extent->width, h = extent->height;
  const std::size_t level_index = level_index_of(*this, panel);
  // A renamed panel is oriented by its proportions.
  const bool upright = named(panel.name, kWallPanel)    ? true
                       : named(panel.name, kFloorPanel) ? false
                                                        : w < h;
  const double v = upright ? h : w, t = upright ? w : h;
  const double least = kMinMeshPanelMm - kMeasureSlackMm;
  if (a < least || v < least || t < least)
    return refusal("Размеры панели не вмещают сетку Ø16 с защитным слоем 32 мм.");
  const double span_a = a - 2 * kBarInsetMm, span_v = v - 2 * kBarInsetMm;
  const MeshPoint axis{extent->axis[0], extent->axis[1], 0};
  const MeshPoint across{-extent->axis[1], extent->axis[0], 0};
  const MeshPoint second = upright ? MeshPoint{0, 0, 1} : across;
  MeshPoint origin{extent->centre[0] - span_a / 2 * axis[0],
                   extent->centre[1] - span_a / 2 * axis[1], extent->bottom + kBarInsetMm};
  if (upright) {
    // The first layer 40 mm inside one face; the second lies toward the middle.
    origin[0] += (w / 2 - kBarInsetMm) * across[0];
    origin[1] += (w / 2 - kBarInsetMm) * across[1];
  } else {
    origin[0] -= span_v / 2 * across[0];
    origin[1] -= span_v / 2 * across[1];
  }
  MeshBuilder builder;
  const MeshPoint side_a{span_a * axis[0], span_a * axis[1], 0};
  const MeshPoint side_v{span_v * second[0], span_v * second[1], span_v * second[2]};
  if (auto laid = build_rebar_mesh_bars(builder, origin, side_a, side_v, bar_spacing_mm); !laid)
    return std::unexpected(laid.error());
  BuiltMesh built = mesh_from_buffers(std::move(builder));
  return add_custom_element(
      "IFCREINFORCINGMESH", tr_format("Сетка панели {0} Ø16", id), level_index,
      std::move(built.mesh), built.box, kMeshColour,
      std::array<double, 4>{origin[0] / kMillimetresPerFoot, origin[1] / kMillimetresPerFoot,
                            origin[2] / kMillimetresPerFoot, 0});
}

}  // namespace dorvek
