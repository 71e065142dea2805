#include "src/app/plan_tools/panel_tools.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using commands::ToolKind;

// What each tool works on: walls and slabs are cut, panels take a mesh.
bool takes(ToolKind kind, const Element& element) {
  if (kind == ToolKind::SplitIntoPanels)
    return element.ifc.starts_with("IFCWALL") || element.ifc.starts_with("IFCSLAB");
  return element.ifc == "IFCBUILDINGELEMENTPART";
}

}  // namespace

bool is_panel_tool(ToolKind kind) {
  return kind == ToolKind::SplitIntoPanels || kind == ToolKind::PanelRebarMesh;
}

std::string_view panel_tool_prompt(ToolKind kind) {
  return kind == ToolKind::SplitIntoPanels
             ? "Выберите прямую стену или прямоугольную плиту для разделения на сборные панели."
             : "Выберите сборную панель для размещения арматурной сетки с защитным слоем.";
}

void panel_tool_click(const PanelToolContext& c, std::array<double, 2> point) {
  // The nearest element the tool takes within ten screen points: a panel
  // lying over a wall does not hide the wall from the cut.
  std::optional<std::int64_t> target;
  if (c.view.hit_grid)
    for (const std::int64_t id : c.view.hit_grid->items_near(c.view.segments, point[0], point[1],
                                                             10.0 / c.view.scale, c.hidden))
      if (const Element* element = c.model.element(id); element && takes(c.tool.kind, *element)) {
        target = id;
        break;
      }
  if (!target) {
    c.status = tr(panel_tool_prompt(c.tool.kind));
    return;
  }
  if (c.tool.kind == ToolKind::SplitIntoPanels) {
    const auto panels = c.model.segment_into_panels(*target, c.options.panel_max_length_mm);
    if (!panels) {
      c.status = panels.error();
      return;
    }
    c.selection = std::set<std::int64_t>(panels->begin(), panels->end());
    c.status = tr_format("Создано сборных панелей: {0}.", panels->size());
    return;
  }
  const auto mesh = c.model.add_panel_rebar_mesh(*target, c.options.grid_step_mm);
  if (!mesh) {
    c.status = mesh.error();
    return;
  }
  c.selection = {*mesh};
  c.status = tr("Сетка размещена внутри сборной панели.");
}

}  // namespace dorvek
