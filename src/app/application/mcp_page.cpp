// The MCP connection page: the window's server with its switch, the client
// configurations to copy, the tools an agent can call and the calls it made.

#include <algorithm>
#include <span>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/http/client_config.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kRunning = shell_colour::rgb(22, 163, 74);
constexpr ImU32 kStopped = shell_colour::rgb(148, 163, 184);
constexpr ImU32 kUrl = shell_colour::rgb(0, 115, 217);
constexpr ImU32 kConfirmation = shell_colour::rgb(22, 138, 78);
constexpr ImU32 kToolText = shell_colour::rgb(36, 51, 63);
constexpr ImU32 kToolFill = shell_colour::rgb(236, 243, 250);
constexpr ImU32 kFailed = shell_colour::rgb(210, 40, 40);
constexpr ImU32 kMuted = shell_colour::rgb(89, 105, 117);
constexpr ImU32 kHeading = shell_colour::rgb(36, 51, 63);
constexpr ImU32 kBoxFill = shell_colour::rgb(245, 248, 251);
constexpr ImU32 kBoxOutline = shell_colour::rgb(197, 207, 214);
// The log shows the newest calls only.
constexpr std::size_t kShownCalls = 20;
// A logged result is one short line.
constexpr std::size_t kResultBytes = 160;

// With `size` 0 this is ordinary ImGui text, which follows the wrap position set by the caller. A
// positive size paints straight into the draw list, which moves no cursor, so the measured extent
// is handed to `Dummy` to keep the next item below the text. That path never wraps: both the
// measurement and the drawing are given no wrap width.
void coloured_text(ImU32 colour, const std::string& text, float size = 0) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  if (size > 0) {
    ImFont* font = ImGui::GetFont();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    ImGui::GetWindowDrawList()->AddText(font, size, at, colour, text.c_str());
    ImGui::Dummy(extent);
  } else {
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::PopStyleColor();
}

// Buttons that wrap onto the next line when the row is full.
bool wrapping_button(const std::string& label, bool first) {
  const float width = ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
  if (!first) {
    // The room left on the row can only be read after `SameLine` has moved the cursor back up
    // beside the previous button; `NewLine` then undoes that move when the label does not fit.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
  }
  return ImGui::Button(label.c_str());
}

// Draws `body` inside a filled box with an outline that grows with it: the
// box is drawn behind the body once its height is known.
template <class Body>
void framed_box(Body&& body) {
  constexpr float margin = 12;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The box needs the body's height but must lie under it, so the body is recorded in channel 1
  // and the box later in channel 0, and the merge puts channel 0 first. `body` must not split this
  // draw list itself, because ImGui does not nest channel splits.
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({min.x + margin, min.y + margin});
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(min.x + width - margin);
  body();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // After `EndGroup` the last item is the whole group, so its lower edge is that of the body. Any
  // item submitted in between would change what is read here.
  const float bottom = ImGui::GetItemRectMax().y + margin;
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(min, {min.x + width, bottom}, kBoxFill, 6);
  draw->AddRect(min, {min.x + width, bottom}, kBoxOutline, 6);
  draw->ChannelsMerge();
  // The box was only painted, so the cursor returns to its corner and a `Dummy` of its full size
  // claims the space, bottom margin included.
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy({width, bottom - min.y});
}

void mcp_tool_chip_label(const std::string& name, ImVec2 at) {
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 11.5f, at, kToolText, name.c_str());
}

void call_log(const std::vector<McpCallLogEntry>& log) {
  ImGui::TextUnformatted(std::string(tr("Журнал вызовов агента:")).c_str());
  if (log.empty()) {
    coloured_text(kMuted, std::string(tr("Пока нет вызовов от ИИ-агентов.")), 12);
    return;
  }
  // `EndTable` may only be called when `BeginTable` returned true, hence the early return here.
  if (!ImGui::BeginTable("mcp_log_grid", 4,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp))
    return;
  for (const std::string_view heading :
       {tr("Инструмент"), tr("Статус"), tr("Время"), tr("Результат")})
    ImGui::TableSetupColumn(std::string(heading).c_str());
  ImGui::TableHeadersRow();
  const std::size_t shown = std::min(log.size(), kShownCalls);
  for (std::size_t i = 0; i < shown; ++i) {
    // Entries are appended at the back, so reading from the end puts the newest on top: with 25
    // calls the rows take indices 24 down to 5. `shown` never exceeds the log's size, so the
    // unsigned subtraction cannot wrap.
    const McpCallLogEntry& call = log[log.size() - 1 - i];
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(call.tool.c_str());
    ImGui::TableNextColumn();
    coloured_text(call.ok ? kRunning : kFailed, call.ok ? "OK" : "ERR");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_format("{0} мс", call.millis).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(call.result.c_str());
  }
  ImGui::EndTable();
}

// Cuts `text` to one line of at most `kResultBytes` bytes, never inside a
// UTF-8 character.
std::string one_short_line(std::string_view text) {
  // Without a line break `find` gives `npos`, and `substr` then keeps the whole text.
  text = text.substr(0, text.find('\n'));
  if (text.size() <= kResultBytes) return std::string(text);
  // `text[end]` is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
  // cut would split a character, so it moves back to the lead byte and drops that character whole.
  // With one ASCII letter followed by two-byte Cyrillic letters, byte 160 is a continuation byte,
  // so 159 bytes stay. The ellipsis is added on top of these.
  std::size_t end = kResultBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

}  // namespace

// Draws the row and only reports a click; nothing is switched here. Start and stop are the same
// action, and the label alone depends on whether a server exists.
McpPageAction mcp_server_status_row(const App& app) {
  McpPageAction action = McpPageAction::None;
  const bool running = app.mcp.server != nullptr;
  const ImVec2 dot = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  ImGui::GetWindowDrawList()->AddCircleFilled({dot.x + 6, dot.y + line / 2}, 4.5f,
                                              running ? kRunning : kStopped, 16);
  // The circle takes no room in the layout; this blank item reserves 12 pixels for it, with its
  // centre at 6, and gives `SameLine` something to follow.
  ImGui::Dummy({12, line});
  ImGui::SameLine();
  coloured_text(running ? kRunning : kStopped,
                std::string(running ? tr("Активен (127.0.0.1)") : tr("Остановлен")));
  if (running) {
    ImGui::SameLine(0, 8);
    coloured_text(kUrl, app.mcp.server->url());
  }
  ImGui::SameLine(0, 12);
  if (ImGui::Button(std::string(running ? tr("Остановить") : tr("Запустить MCP")).c_str()))
    action = McpPageAction::SwitchServer;
  return action;
}

// Returns which configuration was asked for, or `None`; the copying is left to
// `App::run_mcp_page_action`. Without a server the short-circuit skips the third button entirely,
// so it is not drawn at all.
McpPageAction mcp_client_config_buttons(const App& app) {
  McpPageAction action = McpPageAction::None;
  if (wrapping_button("Codex · config.toml", true)) action = McpPageAction::CopyStdioToml;
  if (wrapping_button("Antigravity · JSON", false)) action = McpPageAction::CopyStdioJson;
  // Only a running server has an address to give.
  if (app.mcp.server && wrapping_button(std::string(tr("Копировать конфиг (HTTP URL)")), false))
    action = McpPageAction::CopyHttpUrl;
  return action;
}

void mcp_tool_chips(std::span<const std::string> names) {
  ImFont* font = ImGui::GetFont();
  // The right edge is taken once, before any chip moves the cursor. With the edge at 600, a 70
  // wide chip that would start at 550 ends at 620 and so goes to the next line.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  bool first = true;
  for (const std::string& name : names) {
    const ImVec2 text = font->CalcTextSizeA(11.5f, FLT_MAX, 0, name.c_str());
    // 6 pixels of padding left and right, 2 above and below; the label's offset further down has
    // to match. The 11.5 used for measuring must also equal the size in `mcp_tool_chip_label`, or
    // the text no longer fits its chip.
    const ImVec2 box{text.x + 12, text.y + 4};
    if (!first) {
      ImGui::SameLine(0, 6);
      if (ImGui::GetCursorScreenPos().x + box.x > right) ImGui::NewLine();
    }
    first = false;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(min, {min.x + box.x, min.y + box.y}, kToolFill, 4);
    mcp_tool_chip_label(name, {min.x + 6, min.y + 2});
    ImGui::Dummy(box);
  }
}

void mcp_panel_body(std::span<const std::string> tool_names,
                    const std::vector<McpCallLogEntry>& log) {
  mcp_tool_chips(tool_names);
  ImGui::Dummy({0, 12});
  call_log(log);
}

void mcp_page_ui(App& app) {
  coloured_text(kHeading, std::string(tr("Встроенный MCP-сервер для ИИ-агента")), 19);
  ImGui::PushTextWrapPos(0);
  coloured_text(kMuted,
                std::string(tr("Подключайте Codex, Antigravity или другого MCP-агента к открытому "
                               "окну DORVEK через локальный HTTP или dorvek --mcp.")));
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 12});
  McpPageAction action = McpPageAction::None;
  framed_box([&] {
    action = mcp_server_status_row(app);
    ImGui::Dummy({0, 8});
    // The config row overwrites the action only when one of its buttons was clicked; a plain
    // assignment would lose a click on the server switch.
    if (const McpPageAction copied = mcp_client_config_buttons(app); copied != McpPageAction::None)
      action = copied;
    // Set by `App::run_mcp_page_action` at the end of an earlier frame, so the confirmation first
    // appears in the frame after the click.
    if (app.home.mcp_copy_message) {
      ImGui::Dummy({0, 4});
      coloured_text(kConfirmation, *app.home.mcp_copy_message, 11.5f);
    }
  });
  ImGui::Dummy({0, 12});
  // The callback is optional: without one the list is empty and the heading counts 0 tools.
  const std::vector<std::string> names =
      app.context.live_tool_names ? app.context.live_tool_names() : std::vector<std::string>{};
  ImGui::TextUnformatted(tr_format("Инструменты MCP ({0})", names.size()).c_str());
  ImGui::Dummy({0, 4});
  if (ImGui::BeginChild("mcp_tools_and_log", {0, 0}, false))
    mcp_panel_body(names, app.mcp.call_log);
  // Unlike a table, a child window must be ended whatever `BeginChild` returned.
  ImGui::EndChild();
  // After the page is drawn: the switch changes what it shows.
  if (action != McpPageAction::None) app.run_mcp_page_action(action);
}

void mcp_window_ui(App& app) {
  if (!app.dialogs.mcp_window_open) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // `ImGuiCond_Appearing` places the window only when it opens, so the user can move and resize it
  // afterwards. The 0.5 pivot puts its middle, not its corner, at the viewport's centre.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({620, 460}, ImGuiCond_Appearing);
  // ImGui derives the window's identity from `###` onwards, so a title in another language still
  // names the same window.
  const std::string title = std::string(tr("MCP-сервер для ИИ-агента")) + "###mcp_window";
  if (ImGui::Begin(title.c_str(), &app.dialogs.mcp_window_open, ImGuiWindowFlags_NoSavedSettings))
    mcp_page_ui(app);
  // `End` pairs with `Begin` even when that returned false for a collapsed window. The close
  // button clears `mcp_window_open`, and the next frame returns at the top.
  ImGui::End();
}

void App::run_mcp_page_action(McpPageAction action) {
  // May be null. The stdio configurations take the pointer as it is, while the URL one needs a
  // reference. Before `::` the name `mcp` means the namespace, because that lookup ignores the
  // data member of the same name.
  const mcp::McpServerHandle* server = mcp.server.get();
  switch (action) {
    case McpPageAction::None: return;
    case McpPageAction::SwitchServer:
      if (context.switch_mcp_server)
        context.switch_mcp_server(*this);
      else
        status = std::string(tr("В этом окне MCP-сервер не запускается."));
      return;
    case McpPageAction::CopyStdioToml:
      ImGui::SetClipboardText(mcp::mcp_client_config_snippet(server).c_str());
      home.mcp_copy_message = std::string(tr("Конфиг stdio скопирован в буфер обмена."));
      return;
    case McpPageAction::CopyStdioJson:
      ImGui::SetClipboardText(mcp::mcp_client_config_json(server).c_str());
      home.mcp_copy_message = std::string(tr("Конфиг stdio скопирован в буфер обмена."));
      return;
    case McpPageAction::CopyHttpUrl:
      // The page offers this button only while a server exists; the test covers any other call,
      // which leaves the clipboard and the message as they were.
      if (!server) return;
      ImGui::SetClipboardText(mcp::mcp_client_url_config_json(*server).c_str());
      home.mcp_copy_message = std::string(tr("Конфиг HTTP URL скопирован в буфер обмена."));
      return;
  }
}

void App::record_mcp_call(std::string_view tool, bool ok, std::uint64_t millis,
                          std::string_view result) {
  // Drops the oldest entries first, so that the new one brings the log to exactly its limit: a
  // full log loses 1 entry, one that is 3 over loses 4.
  if (mcp.call_log.size() >= kMcpCallLogSize)
    mcp.call_log.erase(mcp.call_log.begin(),
                       mcp.call_log.begin() +
                           static_cast<std::ptrdiff_t>(mcp.call_log.size() - kMcpCallLogSize + 1));
  // The result is shortened before it is stored, so the log never holds long texts. `call_log`
  // relies on new entries going to the back.
  mcp.call_log.push_back({std::string(tool), ok, millis, one_short_line(result)});
}

}  // namespace dorvek
