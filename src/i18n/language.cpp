/*
 * Decides which interface language the process uses and holds it in one atomic cell. The first
 * read of an undecided cell runs the detection chain, from environment to stored file to locale;
 * later reads just load the byte. Texts from all three sources go through one parser. Setting the
 * cell and saving the file are separate steps, so a choice meant to survive a restart needs both
 * calls.
 */
#include "src/i18n/language.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

struct LanguageInfo {
  std::string_view code;
  std::string_view native_name;
};

// The order must follow the Language enum: the position is the index used by info and the enum
// value returned by parse_language.
constexpr std::array<LanguageInfo, kLanguageCount> kLanguages = {{
    {"en", "English"},
    {"ru", "Русский"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"es", "Español"},
    {"pt", "Português (BR)"},
    {"it", "Italiano"},
    {"pl", "Polski"},
    {"tr", "Türkçe"},
    {"zh", "简体中文"},
    {"ja", "日本語"},
    {"ko", "한국어"},
}};

// The cell is read on every translation from the interface, job and MCP
// threads and written by the language menu, so it is one atomic byte. The
// marker value reads as "not decided yet".
constexpr std::uint8_t kUndecided = 0xFF;
std::atomic<std::uint8_t> g_current{kUndecided};
std::once_flag g_decided;

constexpr const char* kLanguageFile = "lang.txt";
// A language file is two bytes; anything much longer is not one.
constexpr std::size_t kMaxLanguageFileBytes = 256;

std::optional<Language> language_from_file() {
  std::ifstream in(app_data_dir() / kLanguageFile, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is requested, so a count of 257 means the file is too long,
  // without reading the rest of it.
  std::string text(kMaxLanguageFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxLanguageFileBytes || !is_valid_utf8(text)) return std::nullopt;
  return parse_language(text);
}

std::optional<Language> language_from_locale() {
  // The POSIX order in which the message language is chosen.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and not empty decides, even when its language is unknown:
    // LC_ALL=uk_UA with LANG=de_DE gives no language here.
    if (value && *value) return parse_language(value);
  }
  return std::nullopt;
}

const LanguageInfo& info(Language language) {
  return kLanguages[static_cast<std::size_t>(
      language_from_byte(static_cast<std::uint8_t>(language)))];
}

}  // namespace

std::string_view language_code(Language language) { return info(language).code; }

std::string_view language_native_name(Language language) { return info(language).native_name; }

Language language_from_byte(std::uint8_t value) {
  return value < kLanguageCount ? static_cast<Language>(value) : Language::English;
}

std::optional<Language> parse_language(std::string_view text) {
  std::string_view trimmed = trim_unicode_whitespace(text);
  std::string code;
  for (char c : trimmed) {
    // Everything from the first separator on is dropped: "ru_RU.UTF-8" becomes "ru", "C.UTF-8"
    // becomes "c". What remains must equal a whole code, so "english" matches nothing.
    if (c == '-' || c == '_' || c == '.' || c == '@') break;
    code += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (code == "c" || code == "posix") return Language::English;
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    if (code == kLanguages[i].code) return static_cast<Language>(i);
  }
  return std::nullopt;
}

Language current_language() {
  std::uint8_t value = g_current.load(std::memory_order_acquire);
  if (value == kUndecided) {
    std::call_once(g_decided, [] {
      std::uint8_t expected = kUndecided;
      // A choice stored meanwhile by the menu wins over the detection.
      g_current.compare_exchange_strong(expected, static_cast<std::uint8_t>(detect_language()),
                                        std::memory_order_acq_rel);
    });
    // Loaded again because the exchange may have lost to a stored choice, and a caller that waited
    // in call_once still holds the marker.
    value = g_current.load(std::memory_order_acquire);
  }
  return language_from_byte(value);
}

void set_current_language(Language language) {
  g_current.store(static_cast<std::uint8_t>(language), std::memory_order_release);
}

bool language_changed_since(std::optional<Language>& seen) {
  const Language now = current_language();
  const bool changed = seen && *seen != now;
  seen = now;
  return changed;
}

Language detect_language() {
  if (const char* env = std::getenv("DORVEK_LANG"); env && is_valid_utf8(env)) {
    // A value that names no known language does not end the search; the file is asked next.
    if (auto language = parse_language(env)) return *language;
  }
  if (auto language = language_from_file()) return *language;
  if (auto language = language_from_locale()) return *language;
  return Language::English;
}

void save_language(Language language) {
  std::filesystem::path folder = app_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // If the folder could not be made, the stream fails to open and the write does nothing, without
  // an exception.
  std::ofstream out(folder / kLanguageFile, std::ios::binary | std::ios::trunc);
  std::string_view code = language_code(language);
  out.write(code.data(), static_cast<std::streamsize>(code.size()));
}

}  // namespace dorvek
