#include "src/plugins/addin_host.hpp"

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/document.hpp"
#include "src/plugins/host_programs.hpp"
#include "src/plugins/plugin_runner.hpp"

namespace dorvek {

namespace fs = std::filesystem;
using json::JsonValue;

namespace {

// No limit on the host's time (an add-in may show dialogs and wait for the
// user), but its thread is given back after a day.
constexpr auto kHostTimeLimit = std::chrono::hours(24);
constexpr std::size_t kHostOutputLimit = std::size_t{16} << 20;

std::optional<std::string_view> reply_line(std::string_view out) {
  std::size_t end = out.size();
  while (true) {
    const std::size_t newline = end == 0 ? std::string_view::npos : out.rfind('\n', end - 1);
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = out.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view rest = trim_unicode_whitespace(line);
    if (!rest.empty() && rest.front() == '{') return line;
    if (start == 0) return std::nullopt;
    end = newline;
  }
}

// The end of what a host printed, at most `limit` bytes from a character's
// start: a host that floods its output up to the capture limit must not
// put megabytes into a status line or a dialog, and its last lines are
// the ones that say why it stopped.
std::string tail_of(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t start = text.size() - limit;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "…" + std::string(text.substr(start));
}

constexpr std::size_t kShownOutputBytes = 4096;

std::expected<JsonValue, std::string> parse_reply(std::string_view out, std::string_view err) {
  const std::optional<std::string_view> line = reply_line(out);
  if (!line)
    return std::unexpected(tr_format("Хост не вернул JSON.\n{0}\n{1}",
                                     tail_of(out, kShownOutputBytes),
                                     tail_of(err, kShownOutputBytes)));
  auto value = json::parse<JsonValue>(trim_unicode_whitespace(*line));
  if (!value)
    return std::unexpected(tr_format("Ошибка разбора JSON от хоста: {0}\n{1}",
                                     value.error().display(), tail_of(*line, kShownOutputBytes)));
  return std::move(*value);
}

std::optional<std::string> string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  if (const std::string* text = value ? value->as_string() : nullptr) return *text;
  return std::nullopt;
}

std::uint64_t count_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  const std::uint64_t* count = value ? value->as_u64() : nullptr;
  return count ? *count : 0;
}

std::vector<std::string> strings_member(const JsonValue& object, std::string_view key) {
  std::vector<std::string> out;
  const JsonValue* value = object.find(key);
  if (const json::JsonArray* items = value ? value->as_array() : nullptr)
    for (const JsonValue& item : *items)
      if (const std::string* text = item.as_string()) out.push_back(*text);
  return out;
}

const json::JsonArray& array_member(const JsonValue& object, std::string_view key) {
  static const json::JsonArray kNone;
  const JsonValue* value = object.find(key);
  const json::JsonArray* items = value ? value->as_array() : nullptr;
  return items ? *items : kNone;
}

bool true_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  const bool* flag = value ? value->as_bool() : nullptr;
  return flag && *flag;
}

std::expected<CapturedProcess, std::string> run_host(std::vector<std::string> args) {
  // A host named outright is started on any system: it is how the protocol,
  // the jobs and the manager are tried against a stand-in. The real host
  // found beside the editor can only run where .NET and Revit can.
  const std::optional<fs::path> named = find_helper_program("DORVEK_PLUGIN_HOST", {});
  if (!named && !windows_interfaces_available())
    return std::unexpected(addin_host_unavailable_text());
  const std::optional<fs::path> host = named ? named : find_plugin_host();
  if (!host) {
    return std::unexpected(std::string(
        tr("Не найден хост плагинов dorvek-plugin-host.exe. Соберите DorVek.PluginHost.")));
  }
  PluginProcess process;
  process.program = *host;
  process.args = std::move(args);
  process.time_limit = kHostTimeLimit;
  auto run = run_captured_process(process, kHostOutputLimit);
  if (!run)
    return std::unexpected(tr_format("Не удалось запустить dorvek-plugin-host: {0}", run.error()));
  return run;
}

std::vector<std::string> host_args(std::string_view verb, const fs::path& assembly,
                                   std::string_view class_name,
                                   const std::optional<std::string>& mcp_url) {
  std::vector<std::string> args{std::string(verb), "--assembly",
                                to_valid_utf8_lossy(assembly.string()), "--class",
                                std::string(class_name)};
  if (mcp_url) args.insert(args.end(), {"--mcp-url", *mcp_url});
  return args;
}

}  // namespace

std::optional<fs::path> find_plugin_host() {
  return find_helper_program("DORVEK_PLUGIN_HOST",
                             {"dorvek-plugin-host.exe", "tools/dorvek-plugin-host.exe"});
}

std::string addin_host_unavailable_text() {
  return std::string(
      tr("Надстройки Revit запускаются только в Windows: хосту dorvek-plugin-host нужны .NET и "
         "сборки Revit, которых на этой системе нет."));
}

std::expected<AddinRunResult, std::string> read_addin_run_reply(std::string_view out,
                                                                std::string_view err) {
  auto reply = parse_reply(out, err);
  if (!reply) return std::unexpected(std::move(reply.error()));
  AddinRunResult result;
  result.ok = true_member(*reply, "ok");
  result.result = string_member(*reply, "result").value_or("Failed");
  // "message" wins whenever it is there, even when it is not a text.
  const char* message_key = reply->find("message") ? "message" : "error";
  result.message = string_member(*reply, message_key).value_or("");
  result.affected = count_member(*reply, "affected");
  result.dialogs = strings_member(*reply, "dialogs");
  result.transactions = strings_member(*reply, "transactions");
  if (const JsonValue* elapsed = reply->find("elapsedMs")) elapsed->to_double(result.elapsed_ms);
  result.autodesk_dlls_loaded = count_member(*reply, "autodeskDllsLoaded");
  result.output = std::string(out);
  if (!err.empty()) result.output += "\n" + std::string(err);
  return result;
}

std::expected<AddinProbeResult, std::string> read_addin_probe_reply(
    std::string_view out, std::string_view err, const fs::path& probed_assembly) {
  auto reply = parse_reply(out, err);
  if (!reply) return std::unexpected(std::move(reply.error()));
  AddinProbeResult result;
  for (const JsonValue& panel : array_member(*reply, "panels")) {
    const std::string tab = string_member(panel, "tab").value_or(std::string(tr("Надстройки")));
    const std::string name = string_member(panel, "name").value_or(std::string(tr("Плагин")));
    for (const JsonValue& button : array_member(panel, "buttons")) {
      const std::optional<std::string> class_name = string_member(button, "className");
      if (!class_name || class_name->empty()) continue;
      const std::optional<std::string> assembly = string_member(button, "assembly");
      result.buttons.push_back(
          {.tab = tab,
           .panel = name,
           .name = string_member(button, "name").value_or("Command"),
           .text = string_member(button, "text").value_or(std::string(tr("Запустить"))),
           .assembly = assembly && !assembly->empty() ? fs::path(*assembly) : probed_assembly,
           .class_name = *class_name,
           .tooltip = string_member(button, "tooltip").value_or("")});
    }
  }
  if (true_member(*reply, "ok") || !result.buttons.empty()) {
    result.output = std::string(out);
    return result;
  }
  const char* key = reply->find("error") ? "error" : "message";
  return std::unexpected(string_member(*reply, key).value_or("OnStartup failed") + "\n" +
                         std::string(err));
}

std::expected<AddinRunResult, std::string> run_addin_command(
    const fs::path& assembly, std::string_view class_name,
    const std::optional<std::string>& mcp_url, bool headless) {
  std::vector<std::string> args = host_args("run-cmd", assembly, class_name, mcp_url);
  if (headless) args.emplace_back("--headless");
  auto run = run_host(std::move(args));
  if (!run) return std::unexpected(std::move(run.error()));
  return read_addin_run_reply(run->out, run->err);
}

std::expected<AddinProbeResult, std::string> probe_addin_application(
    const fs::path& assembly, std::string_view class_name,
    const std::optional<std::string>& mcp_url) {
  auto run = run_host(host_args("probe-app", assembly, class_name, mcp_url));
  if (!run) return std::unexpected(std::move(run.error()));
  return read_addin_probe_reply(run->out, run->err, assembly);
}

}  // namespace dorvek
