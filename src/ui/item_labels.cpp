#include "src/ui/item_labels.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <imgui.h>
#include <imgui_internal.h>

namespace dorvek {
namespace {

const char* item_labels_target() {
  static const char* const target = std::getenv("DORVEK_ITEM_LABELS");
  return target && *target ? target : nullptr;
}

// The frame's items; the interface thread alone draws, so one list.
std::vector<LabelledItem>& described() {
  static std::vector<LabelledItem> items;
  return items;
}

// The toolkit draws a window's title-bar close button itself, where no
// widget of ours can name it: each shown window with one is added as
// "× " and its title, at the button's place (the title bar's right end, one
// font size plus the frame padding square), so that a test closes a window
// by its title as a user does.
void describe_close_buttons(std::vector<LabelledItem>& items) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return;
  const ImGuiStyle& style = context->Style;
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  for (ImGuiWindow* window : context->Windows) {
    if (!window->Active || window->Hidden || !window->HasCloseButton) continue;
    if (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoTitleBar)) continue;
    const ImRect bar = window->TitleBarRect();
    const float size = window->CalcFontSize();
    const float x = bar.Max.x - 2 * style.FramePadding.x - size;
    const std::string_view name(
        window->Name,
        static_cast<std::size_t>(ImGui::FindRenderedTextEnd(window->Name) - window->Name));
    items.push_back({"× " + std::string(name), true, std::nullopt, x - origin.x,
                     bar.Min.y - origin.y, size + 2 * style.FramePadding.x,
                     size + 2 * style.FramePadding.y});
  }
}

}  // namespace

bool item_labels_recording() { return item_labels_target() != nullptr; }

void describe_item(std::string_view label, bool enabled, std::optional<bool> selected) {
  if (!item_labels_recording() || ImGui::GetCurrentContext() == nullptr) return;
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  describe_item_rect(label, min.x, min.y, max.x, max.y, enabled, selected);
}

void describe_item_rect(std::string_view label, float min_x, float min_y, float max_x, float max_y,
                        bool enabled, std::optional<bool> selected) {
  if (!item_labels_recording() || ImGui::GetCurrentContext() == nullptr) return;
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  described().push_back({std::string(label), enabled, selected, min_x - origin.x, min_y - origin.y,
                         max_x - min_x, max_y - min_y});
}

std::vector<LabelledItem> take_described_items() {
  std::vector<LabelledItem> out;
  out.swap(described());
  return out;
}

std::string item_label_line(const LabelledItem& item) {
  std::string label = item.label;
  for (char& c : label)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  char head[128];
  std::snprintf(head, sizeof head, "%.1f\t%.1f\t%.1f\t%.1f\t%d\t%s\t", item.x, item.y, item.width,
                item.height, item.enabled ? 1 : 0,
                item.selected ? (*item.selected ? "1" : "0") : "-");
  return head + label;
}

void record_item_labels() {
  const char* const target = item_labels_target();
  if (!target) return;
  std::vector<LabelledItem> items = take_described_items();
  describe_close_buttons(items);
  const std::filesystem::path path(target);
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    for (const LabelledItem& item : items) out << item_label_line(item) << '\n';
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temporary, path, ignored);
}

}  // namespace dorvek
