#pragma once

// The interface language and the process-wide current-language cell.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dorvek {

// The value is also the language's position wherever a list of languages is shown.
enum class Language : std::uint8_t {
  English = 0,
  Russian = 1,
  German = 2,
  French = 3,
  Spanish = 4,
  Portuguese = 5,
  Italian = 6,
  Polish = 7,
  Turkish = 8,
  Chinese = 9,
  Japanese = 10,
  Korean = 11,
};

inline constexpr std::size_t kLanguageCount = 12;

// "en", "ru", ... as stored in lang.txt.
std::string_view language_code(Language language);
// The language's own name for itself ("Deutsch", "日本語").
std::string_view language_native_name(Language language);
// Any stored byte of 12 or more reads as English.
Language language_from_byte(std::uint8_t value);

// Reads a code or a locale name (ru, RU, ru-RU, ru_RU.UTF-8, C, POSIX).
std::optional<Language> parse_language(std::string_view text);

// The current language; decided by detect_language on the first call in the
// process (concurrent first callers wait for that one decision).
Language current_language();
// The language picker's choice; seen by every later read on any thread.
void set_current_language(Language language);

// True once the current language differs from `seen`, which then follows it;
// the first call only records the language. Texts formatted earlier (a
// status line) are stale in the new language: their owner drops them.
bool language_changed_since(std::optional<Language>& seen);

// DORVEK_LANG, then lang.txt in the data folder, then the system locale
// (LC_ALL, LC_MESSAGES, LANG), then English.
Language detect_language();

// Writes lang.txt (two bytes, no line feed) into the data folder, creating the
// folder as needed. Errors are ignored: the choice then lasts for this run only.
void save_language(Language language);

}  // namespace dorvek
