/*
 * Builds two JSON answers about plug-ins: a description of the SDK contract and a list of the
 * installed packages. The description joins the text constants below with two paths looked up at
 * call time, the plugins folder and an SDK folder beside the running program. The list is read
 * from disk on every call, one manifest per subfolder, and a package that cannot be accepted
 * becomes an error text beside the good ones. Nothing is kept between calls, so a change on disk
 * shows in the next answer.
 */
#include "src/mcp/headless/plugin_tools.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/tool_defs/resource_list.hpp"
#include "src/mcp/tool_defs/tool_definition.hpp"
#include "src/plugins/manifest.hpp"

namespace dorvek::mcp {

namespace fs = std::filesystem;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// A manifest is a few kilobytes; a bigger file is not one.
constexpr std::uintmax_t kMaxManifestBytes = 1 << 20;

// Handed out to authors and agents only: the scan below checks manifests with
// parse_plugin_manifest, not with this text, so a rule changed in one place has to be matched in
// the other. An id starts and ends with a lowercase letter or a digit: "a" and "a.b" match, "a."
// does not, and "a..b" is refused by the separate "not" rule.
constexpr std::string_view kManifestSchema = R"json({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "title": "DORVEK Windows plugin manifest v1",
  "type": "object",
  "required": ["api_version", "id", "name", "version", "commands"],
  "properties": {
    "api_version": {"const": 1},
    "id": {"$ref": "#/$defs/id"},
    "name": {"type": "string", "minLength": 1},
    "version": {"type": "string", "minLength": 1},
    "description": {"type": "string"},
    "commands": {
      "type": "array", "minItems": 1, "maxItems": 128,
      "items": {
        "type": "object",
        "required": ["id", "title", "executable"],
        "properties": {
          "id": {"$ref": "#/$defs/id"},
          "title": {"type": "string", "minLength": 1},
          "executable": {"type": "string", "description": "Path to a Windows EXE inside the package, relative to dorvek.plugin.json. Use forward slashes for nested folders."},
          "args": {"type": "array", "items": {"type": "string"}}
        }
      }
    }
  },
  "$defs": {
    "id": {
      "type": "string", "minLength": 1, "maxLength": 96,
      "pattern": "^[a-z0-9](?:[a-z0-9._-]*[a-z0-9])?$",
      "not": {"pattern": "\\.\\."},
      "description": "Use a stable ID. Windows reserved device names are forbidden. Command IDs must be unique within the package."
    }
  }
})json";

// Has to satisfy the schema above, since both are given out in the same answer. The executable is
// a bare file name, which places it beside the manifest.
constexpr std::string_view kExampleManifest = R"json({
  "api_version": 1,
  "id": "org.example.selection-summary",
  "name": "Сводка выделения",
  "version": "1.0.0",
  "description": "Показывает количество и ID выделенных элементов текущего окна DORVEK.",
  "commands": [
    {"id": "summarize", "title": "Сводка выделения", "executable": "dorvek-selection.exe"}
  ]
})json";

// Markdown text made of adjacent literals that the compiler joins without adding anything. A piece
// that does not end in a line feed needs its own trailing space, or two words run together. The
// variable and command names repeat those in plugin_sdk_descriptor and must change with them.
constexpr std::string_view kGuide =
    "# Плагины DORVEK для Windows\n\n"
    "Плагин добавляет команду на вкладку «Плагины». Пример «Сводка выделения», который "
    "поставляется "
    "с редактором, показывает число выделенных элементов и их первые 20 ID.\n\n"
    "## Установить готовый плагин\n\n"
    "Получите папку пакета у автора и на вкладке «Плагины» выберите файл dorvek.plugin.json из "
    "этой "
    "папки. Редактор устанавливает пакет для текущего пользователя.\n\n"
    "## Создать свой плагин на Rust\n\n"
    "1. Создайте шаблон на вкладке «Плагины» или командой dorvek.exe --new-plugin <папка>.\n"
    "2. В src/main.rs замените обработчик своей командой; ID команды в dorvek.plugin.json должен "
    "совпадать с обработчиком в main.\n"
    "3. Соберите пакет скриптом .\\build-plugin.ps1.\n"
    "4. Установите package\\dorvek.plugin.json на вкладке «Плагины».\n\n"
    "## Как команда обращается к модели\n\n"
    "Редактор запускает EXE из установленного пакета и задаёт переменные окружения "
    "DORVEK_COMMAND_ID, DORVEK_MCP_URL и DORVEK_MCP_INSTANCE (для заголовка X-DORVEK-Instance). "
    "Команда отправляет JSON-RPC tools/call по этому адресу; ответ инструмента лежит в "
    "result.structuredContent. При успехе выведите сообщение UTF-8 в stdout и верните 0, при "
    "ошибке — "
    "причину в stderr и ненулевой код.\n\n"
    "## Подключить агента\n\n"
    "Агент может вызвать dorvek_plugin_sdk или прочитать dorvek://plugins/sdk; dorvek_list_plugins "
    "и dorvek.exe --list-plugins перечисляют установленные плагины.\n";

// Lets nested objects be written as key and value pairs. The elements of an initializer list are
// const, so each value is copied out of it, even one that was moved in.
JsonObject object_of(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
  JsonObject out;
  for (const auto& [key, value] : members) out.insert(std::string(key), value);
  return out;
}

// Follows the link to the running program and looks for a PluginSDK folder beside it. The result
// is empty when the link cannot be read or the folder has no README.md, the file that marks an SDK
// as present.
std::optional<std::string> installed_sdk_directory() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path sdk = exe.parent_path() / "PluginSDK";
  // The overload with an error code returns false for a missing file instead of throwing.
  if (!fs::is_regular_file(sdk / "README.md", error)) return std::nullopt;
  // A path on Linux may hold any bytes, while JSON text must be valid Unicode, so bytes that do
  // not decode are replaced.
  return to_valid_utf8_lossy(sdk.native());
}

}  // namespace

fs::path plugins_directory() { return app_data_dir() / "Plugins"; }

// The inner objects are built first and then moved into the result, so they must not be read after
// their insert. The paths differ between machines; the rest of the answer is fixed.
JsonValue plugin_sdk_descriptor() {
  JsonObject cli = object_of({
      {"build_in_generated_project", JsonValue(".\\build-plugin.ps1")},
      {"describe", JsonValue("dorvek.exe --plugin-sdk")},
      {"install", JsonValue("dorvek.exe --install-plugin <package/dorvek.plugin.json>")},
      {"list", JsonValue("dorvek.exe --list-plugins")},
      {"scaffold", JsonValue("dorvek.exe --new-plugin <empty-directory>")},
  });
  // An empty arguments object makes the sample a complete tools/call request that can be sent as
  // it stands.
  JsonObject sample_params = object_of(
      {{"arguments", JsonValue(JsonObject())}, {"name", JsonValue("dorvek_get_selection")}});
  JsonObject execution = object_of({
      {"environment",
       JsonValue(object_of({
           {"DORVEK_COMMAND_ID", JsonValue("ID of the command invoked by the user")},
           {"DORVEK_MCP_INSTANCE",
            JsonValue("Send as the X-DORVEK-Instance header on every MCP request")},
           {"DORVEK_MCP_URL",
            JsonValue("Loopback HTTP JSON-RPC endpoint of the originating editor window")},
       }))},
      {"error", JsonValue("Exit nonzero. Write the reason to stderr.")},
      {"sample_call", JsonValue(object_of({{"id", JsonValue(1)},
                                           {"jsonrpc", JsonValue("2.0")},
                                           {"method", JsonValue("tools/call")},
                                           {"params", JsonValue(std::move(sample_params))}}))},
      {"success", JsonValue("Exit 0. Write a UTF-8 message to stdout.")},
  });
  // For the model operations it names the tools/list request instead of repeating the tools here,
  // where the list would have to be kept up to date.
  JsonObject mcp = object_of({{"describe_tool", JsonValue("dorvek_plugin_sdk")},
                              {"list_tool", JsonValue("dorvek_list_plugins")},
                              {"model_operations", JsonValue("tools/list")},
                              {"resource", JsonValue(kPluginSdkResource)}});
  const std::optional<std::string> sdk = installed_sdk_directory();
  JsonObject out;
  out.insert("api_version", JsonValue(1));
  out.insert("cli", JsonValue(std::move(cli)));
  // Parsed, so that a client receives the manifest as a JSON object and not as a string with JSON
  // inside. The schema is treated the same way, while the guide stays text.
  out.insert("example_manifest", parse_builtin_json(kExampleManifest));
  out.insert("execution", JsonValue(std::move(execution)));
  out.insert("guide", JsonValue(kGuide));
  out.insert("installation_directory",
             JsonValue(to_valid_utf8_lossy(plugins_directory().native())));
  // The key is present in either case: null tells the reader that no SDK was found beside the
  // program.
  out.insert("installed_sdk_directory", sdk ? JsonValue(*sdk) : JsonValue(nullptr));
  out.insert("manifest_filename", JsonValue("dorvek.plugin.json"));
  out.insert("manifest_schema", parse_builtin_json(kManifestSchema));
  out.insert("mcp", JsonValue(std::move(mcp)));
  out.insert("name", JsonValue("DORVEK Windows plugin SDK"));
  out.insert("platform", JsonValue("windows"));
  out.insert("template_language", JsonValue("Rust"));
  return JsonValue(std::move(out));
}

// Goes through the direct subfolders, sorts each into accepted manifests or error texts, and
// orders both lists before turning them into JSON.
JsonValue scan_installed_plugins_json(const fs::path& plugins_dir) {
  std::vector<PluginManifest> plugins;
  std::vector<std::string> errors;
  // Shared by opening, stepping and the folder check. An entry whose type cannot be read is
  // skipped, and the next successful step clears the code, so one such entry does not end the
  // scan.
  std::error_code error;
  fs::directory_iterator entries(plugins_dir, error);
  // A missing plugins folder simply means nothing is installed.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path folder = entries->path();
    const std::string name = to_valid_utf8_lossy(folder.filename().native());
    // Names with a leading dot and entries that are not folders are passed over without an error
    // text, as they are not taken for packages.
    if (name.starts_with(".") || !entries->is_directory(error)) continue;
    const fs::path manifest_path = folder / "dorvek.plugin.json";
    std::error_code size_error;
    // Asked before reading, so that a huge file is never loaded. A folder without a manifest is
    // also noticed here, and the system's message becomes its error text.
    const std::uintmax_t size = fs::file_size(manifest_path, size_error);
    // A file of exactly 1 << 20 = 1,048,576 bytes still passes; one byte more is too large.
    if (size_error || size > kMaxManifestBytes) {
      errors.push_back(name + ": " + (size_error ? size_error.message() : "manifest too large"));
      continue;
    }
    std::ifstream in(manifest_path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Drops the UTF-8 byte order mark that some editors write, so that the parser starts at the
    // JSON itself. The length is tested first because the file may be shorter than three bytes.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
      bytes.erase(bytes.begin(), bytes.begin() + 3);
    }
    auto manifest = parse_plugin_manifest(bytes);
    if (!manifest) {
      errors.push_back(name + ": " + manifest.error().display());
    } else if (manifest->id != name) {
      // A package must lie in a folder named after its id. A manifest with the id
      // "org.example.selection-summary" in a folder "summary" is listed as an error, not as a
      // plug-in.
      errors.push_back(name + ": the package id " + manifest->id + " differs from its folder name");
    } else {
      plugins.push_back(std::move(*manifest));
    }
  }
  // A directory is read in no particular order, so sorting keeps the answer the same from call to
  // call. The id decides between plug-ins that share a name.
  std::sort(plugins.begin(), plugins.end(), [](const PluginManifest& a, const PluginManifest& b) {
    return std::tie(a.name, a.id) < std::tie(b.name, b.id);
  });
  // Every error text starts with its folder name, so this orders them by folder.
  std::sort(errors.begin(), errors.end());
  JsonArray plugin_values;
  for (const PluginManifest& plugin : plugins) plugin_values.push_back(plugin.to_json_value());
  JsonArray error_values;
  for (std::string& text : errors) error_values.push_back(JsonValue(std::move(text)));
  // Both keys are set even when their lists are empty: with nothing installed the answer is two
  // empty arrays.
  JsonObject out;
  out.insert("errors", JsonValue(std::move(error_values)));
  out.insert("plugins", JsonValue(std::move(plugin_values)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
