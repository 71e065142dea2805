/*
 * Draws the start page in two panels, a sidebar of actions and page links and a content area with
 * the recent files, rebuilt on each frame. Clicks are gathered as flags in HomeRequests. The
 * new-project window, the family dialog and the point-cloud command are started here once the
 * panel is closed; opening a model, opening or removing a recent file and going back to the open
 * model are left in the requests for the caller. Both panels share app.home.page, which the
 * sidebar sets and the content reads. The sidebar has to run first when both get the same
 * requests.
 */
#include <cctype>
#include <cfloat>
#include <cstring>

#include <imgui.h>
#include <spawn.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/file_pick_job.hpp"
#include "src/app/application/home_layout.hpp"
#include "src/app/application/recent_file_card.hpp"
#include "src/app/jobs/reap_program.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/ui/icon.hpp"
#include "src/ui/language_picker.hpp"
#include "src/ui/shell_colours.hpp"

extern char** environ;

namespace dorvek {
namespace {

constexpr ImU32 kSidebarFill = shell_colour::rgb(241, 243, 245);
constexpr ImU32 kSidebarLine = shell_colour::rgb(220, 226, 232);
constexpr ImU32 kSectionText = shell_colour::rgb(110, 124, 137);
constexpr ImU32 kOn = shell_colour::rgb(22, 163, 74);
constexpr ImU32 kOff = shell_colour::rgb(148, 163, 184);
constexpr ImU32 kMuted = shell_colour::rgb(89, 105, 117);

// The cast to unsigned char is needed because std::tolower is undefined for negative values, and
// the bytes of Cyrillic UTF-8 text are negative where char is signed.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Cuts spaces and tabs off both ends, then lowers the rest: " House\t" has first 1 and last 5, so
// 5 characters are kept and the result is "house". Text of blanks alone gives an empty string,
// which matches() takes as no filter.
std::string trimmed_lower(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return lower(std::string(text.substr(first, last - first + 1)));
}

void section_label(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kSectionText);
  ImGui::TextUnformatted(std::string(tr(text)).c_str());
  ImGui::PopStyleColor();
}

// The invisible button takes the click and the room in the layout; the ground, icon and caption
// are painted over it. Every item names its button "action", so the pushed id is what keeps them
// apart, and it must be unique within the panel.
bool action_item(const char* id, Icon icon, std::string_view label) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(id);
  const bool clicked = ImGui::InvisibleButton("action", {width, 24});
  ImGui::PopID();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The hover test refers to the last item submitted, so it has to stay ahead of any further
  // widget.
  if (ImGui::IsItemHovered())
    draw->AddRectFilled(min, {min.x + width, min.y + 24}, shell_colour::rgb(226, 232, 238), 3);
  paint_icon(*draw, {min.x + 4, min.y + 4}, {min.x + 20, min.y + 20}, icon, shell_colour::kIcon);
  const std::string text(tr(label));
  // Centres the caption in the 24-high row: a font size of 14 puts it 5 below the top.
  draw->AddText({min.x + 28, min.y + (24 - ImGui::GetFontSize()) / 2}, shell_colour::kText,
                text.c_str());
  return clicked;
}

// Only reports the click; `selected` sets the highlight and the caller changes the page. The
// pushed id keeps two entries apart even if a language translates them alike.
bool nav_item(const char* id, std::string_view label, bool selected) {
  const std::string text(tr(label));
  ImGui::PushID(id);
  const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, {0, 22});
  ImGui::PopID();
  return clicked;
}

// Expects a query already passed through trimmed_lower, since only the file's side is lowered
// here. The whole path is searched too, so a folder's name finds the files in it.
bool matches(const RecentFile& file, const std::string& query) {
  if (query.empty()) return true;
  return lower(file.name).find(query) != std::string::npos ||
         lower(file.path.string()).find(query) != std::string::npos;
}

// Text added to the draw list does not move the layout cursor, so a Dummy of the measured size
// reserves its room; without it the next widget would overlap the text.
void sized_text(const std::string& text, float size, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(font, size, at, colour, text.c_str());
  ImGui::Dummy(font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()));
}

// A strip of the full width with the caption on a light ground.
void home_section_caption(std::string_view text) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({width, 28});
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, {min.x + width, min.y + 28}, shell_colour::rgb(243, 245, 247), 2);
  const std::string shown(tr(text));
  // The division is between integers: (28 - 11) / 2 gives 8, a whole offset for the small text.
  draw->AddText(ImGui::GetFont(), 11, {min.x + 10, min.y + (28 - 11) / 2}, kMuted, shown.c_str());
}

// A tile of an action where a section has no recent files: the badge in
// the accent colour, the title and the two-line subtitle; the outline takes
// the accent while hovered.
bool home_action_tile(const char* id, std::string_view title, std::string_view subtitle,
                      const char* badge, ImU32 accent) {
  // The width must agree with the 174 that the section rows give to WrappingRow, or lines would
  // break at the wrong place.
  const ImVec2 kSize{174, 152};
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, kSize);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 max{min.x + kSize.x, min.y + kSize.y};
  draw->AddRectFilled(min, max, IM_COL32_WHITE, 8);
  draw->AddRect(min, max, hovered ? accent : shell_colour::rgb(214, 222, 229), 8, 0,
                hovered ? 1.5f : 1);
  ImFont* font = ImGui::GetFont();
  const ImVec2 badge_min{min.x + 14, min.y + 16};
  draw->AddRectFilled(badge_min, {badge_min.x + 44, badge_min.y + 28}, accent, 6);
  const ImVec2 badge_size = font->CalcTextSizeA(12, FLT_MAX, 0, badge);
  draw->AddText(font, 12,
                {badge_min.x + (44 - badge_size.x) / 2, badge_min.y + (28 - badge_size.y) / 2},
                IM_COL32_WHITE, badge);
  const std::string head(tr(title));
  const std::string lines(tr(subtitle));
  // Both texts wrap at 146, the tile's 174 less 14 on each side; a translation that takes too many
  // lines is cut at the tile's edge.
  draw->PushClipRect(min, max, true);
  draw->AddText(font, 14, {min.x + 14, min.y + 62}, shell_colour::kText, head.c_str(), nullptr,
                kSize.x - 28);
  draw->AddText(font, 11.5f, {min.x + 14, min.y + 88}, kMuted, lines.c_str(), nullptr,
                kSize.x - 28);
  draw->PopClipRect();
  return clicked;
}

// The items of a section one after another, as many in a line as the panel
// is wide, 16 apart.
class WrappingRow {
 public:
  // The right edge is fixed from the cursor at construction, so create the row where its first
  // item will stand, before drawing any item.
  explicit WrappingRow(float item_width)
      : item_width_(item_width),
        right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}
  // Call it just before each item, with the previous item still the last one submitted, because
  // its right edge decides the break. In a row from 0 to 600, items end at 174, 364 and 554; a
  // fourth would need 744 and goes to a new line. The first call does nothing but count.
  void next() {
    if (items_++ > 0 && ImGui::GetItemRectMax().x + 16 + item_width_ <= right_)
      ImGui::SameLine(0, 16);
    else if (items_ > 1)
      ImGui::Dummy({0, 16 - ImGui::GetStyle().ItemSpacing.y});
  }

 private:
  float item_width_, right_;
  int items_ = 0;
};

// The pointers are borrowed from the recent list, so a removal is only noted here; changing the
// list inside the loop could leave them dangling.
void recent_cards(const std::vector<const RecentFile*>& files, HomeRequests& requests,
                  WrappingRow& row) {
  for (const RecentFile* file : files) {
    row.next();
    switch (recent_file_card(*file)) {
      case RecentCardAction::None: break;
      case RecentCardAction::Open: requests.open_recent = file->path; break;
      case RecentCardAction::Remove: requests.remove_recent = file->path; break;
    }
  }
}

// The action tiles stand in when there are no cards, which is also the case when the search leaves
// no model over.
void home_models_row(const std::vector<const RecentFile*>& files, HomeRequests& requests) {
  WrappingRow row(174);
  if (!files.empty()) return recent_cards(files, requests, row);
  row.next();
  requests.open_model |= home_action_tile("tile_open_model", "Открыть .RVT / .IFC",
                                          "Открыть Revit 2015–2027,\nIFC, OBJ, STL, GLB", "BIM",
                                          shell_colour::rgb(0, 115, 217));
  row.next();
  requests.create_project |= home_action_tile("tile_new_project", "Новый проект",
                                              "Выбрать год 2015–2027\n(2023 / 2026 с нуля)", "NEW",
                                              shell_colour::rgb(22, 138, 78));
}

void home_families_row(const std::vector<const RecentFile*>& files, HomeRequests& requests) {
  WrappingRow row(174);
  if (!files.empty()) return recent_cards(files, requests, row);
  row.next();
  requests.open_family |=
      home_action_tile("tile_open_family", "Открыть .RFA", "Открыть семейство\nRevit (.rfa / .rft)",
                       "RFA", shell_colour::rgb(122, 62, 198));
}

// The round back button and the product's name at the top of the sidebar.
void home_sidebar_title_row(bool has_model, HomeRequests& requests) {
  // Without an open model the button is still laid out, but drawn pale and unfilled, and its click
  // is ignored.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("home_back", {30, 30});
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 c{min.x + 15, min.y + 15};
  const ImU32 line = has_model ? shell_colour::kText : shell_colour::rgb(170, 178, 186);
  if (has_model)
    draw->AddCircleFilled(c, 13.5f, hovered ? shell_colour::rgb(222, 234, 246) : IM_COL32_WHITE);
  draw->AddCircle(c, 13.5f, line, 0, 1.2f);
  draw->AddLine({c.x + 5, c.y}, {c.x - 5, c.y}, line, 1.5f);
  draw->AddLine({c.x - 5, c.y}, {c.x - 1, c.y - 4}, line, 1.5f);
  draw->AddLine({c.x - 5, c.y}, {c.x - 1, c.y + 4}, line, 1.5f);
  if (has_model) {
    if (hovered) ImGui::SetTooltip("%s", std::string(tr("Вернуться к открытой модели")).c_str());
    if (clicked) requests.back_to_model = true;
  }
  ImGui::SameLine(0, 6);
  // Lowers the name by (30 - 13.5) / 2 = 8.25 to centre it beside the 30-high button.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (30 - 13.5f) / 2);
  sized_text("DORVEK 2026", 13.5f, shell_colour::kText);
}

// Opens the maker's community page in the system's browser; the window
// does not wait for it.
void open_link(JobBoard& jobs, const char* url) {
  // The address goes as an argument of its own with no shell between, so its characters are not
  // interpreted. The casts are there because argv wants char*; the spawn does not write to the
  // strings.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno, hence strerror(failed).
  if (const int failed = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ)) {
    log_warn("the link {} did not open: {}", url, std::strerror(failed));
    return;
  }
  // An ended child stays a zombie until its parent waits for it, so the pid is handed on; it is
  // meaningful only after a successful spawn.
  reap_program(jobs, pid);
}

// The foot of the sidebar, from the bottom up: what the editor is, the
// community link, the language row.
void home_about_ui(App& app, float bottom) {
  ImFont* font = ImGui::GetFont();
  const float left = ImGui::GetCursorScreenPos().x;
  const std::string engine(tr("Локальный движок · без Revit"));
  const std::string link(tr("Сообщество DORVEK"));
  const float engine_h = font->CalcTextSizeA(11, FLT_MAX, 0, engine.c_str()).y;
  const ImVec2 link_size = font->CalcTextSizeA(11.5f, FLT_MAX, 0, link.c_str());
  const float row_h = ImGui::GetFrameHeight();
  // Positions are worked out upwards from `bottom`. With bottom 786 and heights of 11, 11.5 and
  // 20, the engine line starts at 775, the link at 761.5 and the language row at 735.5.
  const float engine_y = bottom - engine_h;
  const float link_y = engine_y - 2 - link_size.y;
  const float row_y = link_y - 6 - row_h;
  ImGui::SetCursorScreenPos({left, row_y});
  // The language row.
  const std::string language(tr("Язык:"));
  ImGui::SetCursorScreenPos({left, row_y + (row_h - 11) / 2});
  sized_text(language, 11, kMuted);
  ImGui::SameLine();
  // SameLine returns to the height of the caption, which was lowered to centre it; the picker
  // needs the top of the row again.
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, row_y});
  // Another language shows in every text of the window at once.
  if (language_picker("home_lang_pill") && app.context.request_frame) app.context.request_frame();
  ImGui::SetCursorScreenPos({left, link_y});
  if (ImGui::InvisibleButton("home_community_link", link_size))
    open_link(app.jobs, kCommunityLinkUrl);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(font, 11.5f, {left, link_y}, shell_colour::rgb(0, 115, 217), link.c_str());
  if (hovered) {
    draw->AddLine({left, link_y + link_size.y}, {left + link_size.x, link_y + link_size.y},
                  shell_colour::rgb(0, 115, 217));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", kCommunityLinkUrl);
  }
  draw->AddText(font, 11, {left, engine_y}, kMuted, engine.c_str());
}

}  // namespace

// Serves both the sidebar item and the family tile. A pick already under way makes it return at
// once, so a second dialog is not opened over the first. Where no file dialogs are available, the
// status line tells the user what to do instead.
void open_family_dialog(App& app) {
  if (app.document.model_file_pick) return;
  if (!app.file_dialogs) {
    app.status = std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске."));
    return;
  }
  FileDialogRequest request{{{std::string(tr("Семейства Revit")), {"rfa", "rft"}}}, std::nullopt};
  // The callback keeps a reference to app, so app must outlive the pick. An empty answer starts no
  // load.
  app.document.model_file_pick =
      start_file_pick(app.jobs, app.file_dialogs, std::move(request), app.context.request_frame,
                      [&app](std::optional<std::filesystem::path> answer) {
                        if (answer) app.start_model_load(std::move(*answer));
                      });
}

// The actions at the end test the flags passed in, not the clicks themselves, so the caller must
// give fresh requests for each frame; a flag left set would start its action again.
void home_sidebar_ui(App& app, HomeRequests& requests, const PanelRect& rect) {
  begin_panel("home_sidebar", rect, kSidebarFill, {16, 14});
  ImGui::GetWindowDrawList()->AddLine({rect.max.x - 0.5f, rect.min.y},
                                      {rect.max.x - 0.5f, rect.max.y}, kSidebarLine);
  home_sidebar_title_row(app.model != nullptr, requests);
  ImGui::Dummy({0, 12});
  section_label("МОДЕЛИ");
  // With |= the item is drawn on every frame and an earlier request is kept; a short-circuiting ||
  // would skip the drawing once the flag was set.
  requests.open_model |= action_item("open_model", Icon::Open, "Открыть…");
  requests.create_project |= action_item("new_model", Icon::FloorPlan, "Создать…");
  ImGui::Dummy({0, 14});
  section_label("СЕМЕЙСТВА");
  requests.open_family |= action_item("open_family", Icon::Family, "Открыть…");
  requests.create_project |= action_item("new_family", Icon::Component, "Создать…");
  ImGui::Dummy({0, 14});
  section_label("ОБЛАКА ТОЧЕК");
  requests.open_cloud |= action_item("open_cloud", Icon::PointCloud, "Открыть облако…");
  ImGui::Dummy({0, 16});
  ImGui::Separator();
  ImGui::Dummy({0, 8});
  // The page numbers are shared with home_content_ui: 0 is the recent files, 1 the MCP page, 2 the
  // plugins.
  if (nav_item("recent", "Последние файлы", app.home.page == 0)) app.home.page = 0;
  if (nav_item("mcp", "MCP для агента", app.home.page == 1)) app.home.page = 1;
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, app.mcp.server ? kOn : kOff);
  ImGui::TextUnformatted(app.mcp.server ? "ON" : "OFF");
  ImGui::PopStyleColor();
  if (nav_item("plugins", "Плагины", app.home.page == 2)) app.home.page = 2;
  // The 14 repeats the panel's vertical padding, so the foot keeps the same margin as the top.
  home_about_ui(app, rect.max.y - 14);
  end_panel();
  if (requests.create_project) app.dialogs.new_project_dialog_open = true;
  if (requests.open_family) open_family_dialog(app);
  // The point-cloud item runs the command the ribbon and the file menu run.
  if (requests.open_cloud) app.execute_command(Command::of(commands::CommandId::PointClouds));
}

// Any page number other than 1 and 2 shows the recent files.
void home_content_ui(App& app, HomeRequests& requests, const PanelRect& rect) {
  begin_panel("home", rect, IM_COL32_WHITE, {28, 20});
  if (app.home.page == 1) {
    mcp_page_ui(app);
  } else if (app.home.page == 2) {
    ImGui::TextUnformatted(std::string(tr("Плагины")).c_str());
  } else {
    sized_text(std::string(tr("Последние файлы")), 20, shell_colour::kText);
    // Sets the field against the right padding: in a panel 900 wide it starts at 662 and, being
    // 210 wide, ends at 872, 28 short of the edge.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX() + 20, rect.width() - 28 - 210));
    // ImGui edits a plain char array, so the search text is copied in on each frame. At most 255
    // bytes are taken, and the zeroed array supplies the terminator. The stored text changes only
    // when the field reports an edit.
    char buffer[256] = {};
    const std::size_t n = std::min(app.home.search.size(), sizeof buffer - 1);
    std::copy_n(app.home.search.data(), n, buffer);
    ImGui::SetNextItemWidth(210);
    // A framed field: on the light panels an unframed one cannot be seen.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    if (ImGui::InputTextWithHint("##home_search", std::string(tr("Поиск проектов…")).c_str(),
                                 buffer, sizeof buffer))
      app.home.search = buffer;
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 14});
    const std::string query = trimmed_lower(app.home.search);
    // These point into app.home.recent_files, which must not change until both rows are drawn.
    std::vector<const RecentFile*> models, families;
    for (const RecentFile& file : app.home.recent_files) {
      if (!matches(file, query)) continue;
      (file.kind == RecentFileKind::Family ? families : models).push_back(&file);
    }
    // Only the sections below scroll; the title and the search field stay in place.
    ImGui::BeginChild("home_recent_scroll");
    home_section_caption("МОДЕЛИ");
    ImGui::Dummy({0, 12});
    // The tiles' requests are carried out here (the sidebar's are by then);
    // opening a model or a recent file goes to the host with the sidebar's.
    HomeRequests tiles;
    home_models_row(models, tiles);
    ImGui::Dummy({0, 24});
    home_section_caption("СЕМЕЙСТВА");
    ImGui::Dummy({0, 12});
    home_families_row(families, tiles);
    ImGui::Dummy({0, 24});
    ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
    // A wrap position of 0 means the right edge of the window, so the hint follows the panel's
    // width.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(
        std::string(tr("Перетащите файл .rvt, .rfa, .ifc, .obj, .stl, .glb, .dxf "
                       "или облако точек (.rcs / .laz / .las) в любое место "
                       "окна."))
            .c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // EndChild has to be called whatever BeginChild returned.
    ImGui::EndChild();
    requests.open_model |= tiles.open_model;
    // The optional paths are copied over only when set, so an empty one does not wipe a request
    // the caller already holds.
    if (tiles.open_recent) requests.open_recent = tiles.open_recent;
    if (tiles.remove_recent) requests.remove_recent = tiles.remove_recent;
    if (tiles.create_project) app.dialogs.new_project_dialog_open = true;
    if (tiles.open_family) open_family_dialog(app);
  }
  end_panel();
}

}  // namespace dorvek
