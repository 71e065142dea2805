#include "src/ui/item_labels.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <imgui.h>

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

}  // namespace

bool item_labels_recording() { return item_labels_target() != nullptr; }

void describe_item(std::string_view label, bool enabled, std::optional<bool> selected) {
  if (!item_labels_recording() || ImGui::GetCurrentContext() == nullptr) return;
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  described().push_back({std::string(label), enabled, selected, min.x - origin.x, min.y - origin.y,
                         max.x - min.x, max.y - min.y});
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
  const std::vector<LabelledItem> items = take_described_items();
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
