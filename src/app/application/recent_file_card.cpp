/*
 * Draws one recent file as a fixed-size card in the current ImGui window and returns what the user
 * pressed, if anything. An invisible button over the whole area takes the pointer first; the
 * frame, sketch, badge and texts are then painted through the window's draw list, at offsets from
 * the cursor position the card started from. The badge, name and folder texts come from helpers
 * that need no ImGui. Nothing is kept here between frames.
 */
#include "src/app/application/recent_file_card.hpp"

#include <cfloat>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

// The frame is 108 high; the allocated 156 leaves 48 below it for the name and folder lines, which
// can be pressed like the rest.
constexpr float kCardWidth = 174, kCardHeight = 108, kCardAllocated = 156;
constexpr ImU32 kBorder = shell_colour::rgb(218, 224, 230);
constexpr ImU32 kHoverFill = shell_colour::rgb(245, 250, 255);
constexpr ImU32 kSketch = shell_colour::rgb(142, 162, 184);
constexpr ImU32 kMuted = shell_colour::rgb(89, 105, 117);
constexpr ImU32 kInk = shell_colour::rgb(36, 51, 63);
constexpr ImU32 kRemoveHover = shell_colour::rgb(230, 236, 242);

ImU32 accent(RecentFileKind kind) {
  return kind == RecentFileKind::Family ? shell_colour::rgb(122, 62, 198)
                                        : shell_colour::rgb(30, 114, 214);
}

// Text of `size` with its left end at `left` and its middle at `middle`, or
// centred on `centre` when `centred`.
void text_at(ImDrawList& draw, float size, ImVec2 at, ImU32 colour, std::string_view text,
             bool centred = false) {
  const std::string shown = drawable_text(text);
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, shown.c_str());
  // AddText wants the top-left corner, so half the measured height comes off: a centred text 40
  // wide at x 36 starts at 16.
  const ImVec2 pos{centred ? at.x - extent.x / 2 : at.x, at.y - extent.y / 2};
  draw.AddText(font, size, pos, colour, shown.c_str());
}

}  // namespace

std::string recent_card_badge(const RecentFile& file) {
  std::string badge = file.kind == RecentFileKind::Family ? "RFA" : "RVT";
  if (file.rvt_version) badge += " " + std::to_string(*file.rvt_version);
  return badge;
}

std::string recent_card_name(const std::string& name) {
  std::size_t pos = 0, count = 0, cut = 0;
  while (pos < name.size()) {
    // The byte offset where the 24th character starts is kept as the cut, so no letter is split:
    // 46 for two-byte letters. With 24 or fewer characters before undecodable bytes, the name is
    // returned whole.
    if (count == 23) cut = pos;
    if (!decode_utf8(name, pos)) break;  // stops on bytes that are no text
    ++count;
  }
  if (count <= 24) return name;
  return name.substr(0, cut) + "…";
}

std::string recent_card_folder(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path().filename().string() : std::string();
}

RecentCardAction recent_file_card(const RecentFile& file) {
  const ImVec2 o = ImGui::GetCursorScreenPos();
  // The path keeps the ids apart for files of the same name in different folders.
  ImGui::PushID(file.path.string().c_str());
  const bool clicked = ImGui::InvisibleButton("recent_card", {kCardWidth, kCardAllocated});
  // The remove button drawn over the card takes the pointer from it.
  ImGui::SetItemAllowOverlap();
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetTooltip("%s", drawable_text(file.path.string()).c_str());
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const ImU32 colour = accent(file.kind);
  const ImVec2 max{o.x + kCardWidth, o.y + kCardHeight};
  draw.AddRectFilled(o, max, hovered ? kHoverFill : IM_COL32_WHITE, 4);
  draw.AddRect(o, max, hovered ? colour : kBorder, 4, 0, hovered ? 1.5f : 1.0f);
  const ImVec2 sketch[] = {{61, 54}, {87, 32}, {113, 54}, {113, 70}, {87, 80}, {61, 70}};
  ImVec2 outline[6];
  for (int i = 0; i < 6; ++i) outline[i] = {o.x + sketch[i].x, o.y + sketch[i].y};
  draw.AddPolyline(outline, 6, kSketch, ImDrawFlags_Closed, 1.2f);
  draw.AddLine({o.x + 87, o.y + 32}, {o.x + 87, o.y + 80}, kSketch, 1.2f);
  draw.AddRectFilled({o.x + 8, o.y + 8}, {o.x + 64, o.y + 26}, colour, 4);
  text_at(draw, 10.0f, {o.x + 36, o.y + 17}, IM_COL32_WHITE, recent_card_badge(file), true);
  text_at(draw, 10.5f, {o.x + 8, o.y + 98}, kMuted,
          tr_format("{0} эл. · {1} ур.", file.elements, file.levels));
  // The remove button is there only while the pointer is on the card.
  RecentCardAction action = clicked ? RecentCardAction::Open : RecentCardAction::None;
  const ImVec2 remove_min{o.x + 152, o.y + 6}, remove_max{o.x + 168, o.y + 22};
  // Over the remove button the card itself stops counting as hovered, so the rectangle is tested
  // too; otherwise the button would vanish under the pointer and flicker.
  if (hovered || ImGui::IsMouseHoveringRect(remove_min, remove_max)) {
    ImGui::SetCursorScreenPos(remove_min);
    ImGui::PushID("rm_recent");
    if (ImGui::InvisibleButton("remove", {16, 16})) action = RecentCardAction::Remove;
    const bool on_remove = ImGui::IsItemHovered();
    ImGui::PopID();
    const ImVec2 centre{o.x + 160, o.y + 14};
    if (on_remove) draw.AddCircleFilled(centre, 8, kRemoveHover);
    text_at(draw, 12.0f, centre, kMuted, "×", true);
  }
  text_at(draw, 12.0f, {o.x + 2, o.y + 123}, kInk, recent_card_name(file.name));
  text_at(draw, 10.5f, {o.x + 2, o.y + 141}, kMuted, recent_card_folder(file.path));
  // The remove button moved the cursor; going back and laying out the full size gives the next
  // item the same place with or without it.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy({kCardWidth, kCardAllocated});
  ImGui::PopID();
  return action;
}

}  // namespace dorvek
