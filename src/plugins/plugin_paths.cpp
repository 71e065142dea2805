/*
 * Decides which plug-in ids and executable paths are acceptable, applying Windows naming rules
 * whatever system it runs on. Ids are judged purely as text. An executable path is walked one
 * component at a time, each checked first as text and then on disk, so a refused name is not
 * looked up. Both checks share the device-name test, and no state is kept between calls.
 */
#include "src/plugins/plugin_paths.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxIdBytes = 96;

// Explicit ranges rather than std::isalnum, which depends on the locale and is undefined for
// negative char values. The bytes of a multi-byte character fall outside both ranges.
bool is_id_edge(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_id_char(char c) { return is_id_edge(c) || c == '.' || c == '_' || c == '-'; }

std::string invalid_id(std::string_view id) {
  return "Недопустимый идентификатор плагина или команды: " + std::string(id);
}

std::string_view drop_trailing_whitespace(std::string_view text) {
  // Walk forward so that multi-byte white space is recognised; the end of
  // the last non-blank code point is where the text stops.
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = decode_utf8(text, pos);
    if (!c) {
      pos = start + 1;  // a malformed byte is not white space
      end = pos;
      continue;
    }
    // For "aux", a space and U+3000, `end` stays at 3 while `pos` runs on to 7, so the result is
    // "aux". A blank in the middle is kept, because a later non-blank moves `end` past it.
    if (!is_unicode_whitespace(*c)) end = pos;
  }
  return text.substr(0, end);
}

// A component the Windows file system would refuse or read as something
// else: empty, ending with a blank or a full stop (so "." and ".." too),
// control characters, the reserved punctuation (a drive's colon among them)
// or a device name.
bool is_unsafe_component(std::string_view component) {
  if (component.empty()) return true;
  if (component.back() == ' ' || component.back() == '.') return true;
  std::size_t pos = 0;
  while (pos < component.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = decode_utf8(component, pos);
    if (!c) {
      // Continuing one byte after `start` guarantees progress whatever the failed decoding did to
      // `pos`. A malformed byte is not in itself a ground for refusal.
      pos = start + 1;
      continue;
    }
    // Testing code points rather than bytes catches U+0085, which takes two bytes in UTF-8,
    // without refusing other characters that merely contain a byte of that value.
    if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) return true;
    if (std::u32string_view(U"<>:\"|?*").find(*c) != std::u32string_view::npos) return true;
  }
  return is_reserved_device_name(component);
}

bool extension_is_exe(std::string_view component) {
  // The last dot counts: "tool.exe.cmd" has the extension cmd.
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = component.substr(dot + 1);
  // The size is tested first because std::equal reads as many characters from the literal as `ext`
  // holds.
  return ext.size() == 3 && std::equal(ext.begin(), ext.end(), "exe", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

}  // namespace

std::string path_display(const fs::path& path) { return to_valid_utf8_lossy(path.native()); }

bool is_reserved_device_name(std::string_view component) {
  // The first dot ends the stem, so "nul.tar.gz" is judged as "nul". Without a dot, find gives
  // npos and the whole component is taken.
  std::string_view stem = component.substr(0, component.find('.'));
  stem = drop_trailing_whitespace(stem);
  std::string lower(stem);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 6> kNames = {"con", "prn",    "aux",
                                                             "nul", "conin$", "conout$"};
  if (std::ranges::find(kNames, lower) != kNames.end()) return true;
  const std::string_view view = lower;
  if (!view.starts_with("com") && !view.starts_with("lpt")) return false;
  // The prefix test guarantees three bytes, so substr cannot throw. "com1" leaves "1" and matches;
  // "com10" leaves two bytes, "com" leaves none, and neither matches.
  const std::string_view digit = view.substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // The superscript digits ¹ ² ³, which Windows also takes for port numbers.
  return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

std::expected<void, std::string> validate_plugin_id(std::string_view id) {
  // The empty test must stay first, since front() and back() need at least one character. The
  // device test is needed besides the character rules: "aux.tools" satisfies all of those.
  if (id.empty() || id.size() > kMaxIdBytes || !is_id_edge(id.front()) || !is_id_edge(id.back()) ||
      !std::ranges::all_of(id, is_id_char) || id.find("..") != std::string_view::npos ||
      is_reserved_device_name(id)) {
    return std::unexpected(invalid_id(id));
  }
  return {};
}

std::expected<PathAttributes, std::string> inspect_path_no_follow(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) {
    // A missing path can show up as a file type alone, so the reason is filled in to give the
    // message its usual form.
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::unexpected(path_display(path) + ": " + error.message());
  }
  if (status.type() == fs::file_type::symlink) {
    return std::unexpected("Ссылка или точка повторной обработки: " + path_display(path));
  }
  // A FIFO, socket or device keeps the default kind and counts as a successful inspection; callers
  // that want a file or folder have to test `kind`.
  PathAttributes attributes;
  if (status.type() == fs::file_type::directory) {
    attributes.kind = PathKind::directory;
  } else if (status.type() == fs::file_type::regular) {
    attributes.kind = PathKind::regular_file;
    attributes.size = fs::file_size(path, error);
    if (error) return std::unexpected(path_display(path) + ": " + error.message());
  }
  return attributes;
}

std::expected<fs::path, std::string> resolve_command_executable(const fs::path& package_folder,
                                                                std::string_view executable) {
  const std::string relative_message =
      "Укажите относительный путь к команде внутри плагина: " + std::string(executable);
  fs::path path = package_folder;
  std::string_view rest = executable;
  std::string_view last;
  while (true) {
    // Either slash separates, so "bin\tool.exe" is looked up as bin, then tool.exe. A trailing
    // separator leaves an empty last component: "bin/" gives "bin", then "", which is refused.
    const std::size_t cut = rest.find_first_of("/\\");
    const std::string_view component = rest.substr(0, cut);
    // The text is judged before it is joined to `path`: "/tool.exe" starts with an empty
    // component, ".." ends with a full stop and "C:" holds a colon, so none of them gets that far.
    if (is_unsafe_component(component)) return std::unexpected(relative_message);
    path /= fs::path(std::string(component));
    // Each prefix is inspected in turn because symlink_status leaves only the last component
    // unfollowed. Looking at the finished path alone would pass through a linked folder in the
    // middle unnoticed.
    if (auto inspected = inspect_path_no_follow(path); !inspected) {
      return std::unexpected(inspected.error());
    }
    last = component;
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 1);
  }
  // The loop keeps none of its results, so the kind of the last component is fetched here.
  auto final_attributes = inspect_path_no_follow(path);
  if (!final_attributes) return std::unexpected(final_attributes.error());
  // Only a regular file can be started; a FIFO or a device under an .exe
  // name is no program either.
  if (final_attributes->kind != PathKind::regular_file) {
    return std::unexpected("Ожидается исполняемый файл: " + std::string(executable));
  }
  if (!extension_is_exe(last)) {
    return std::unexpected("Ожидается исполняемый файл .exe: " + std::string(executable));
  }
  return path;
}

}  // namespace dorvek
