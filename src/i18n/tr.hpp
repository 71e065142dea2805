#pragma once

// Translation of the Russian interface texts into the current language.
//
// Every interface text is written in Russian where it is used and passes
// through one of these lookups before it is shown. Russian shows the key
// itself; a key the tables lack shows unchanged in every language. The current
// language is read on every call, so a change shows on the next frame.

#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace dorvek {

// The translation, or the key itself. Allocates nothing: the result views
// either constant table data or the caller's key.
std::string_view tr(std::string_view key);

// The translation of `key` filed under `context`: the row keyed
// "<context>|<key>". Short codes that spell the same as another text ("ОК" the
// window tag and "ОК" the button) keep their own translations this way.
// Russian, and a row the tables lack, show `key` itself. Allocates nothing.
std::string_view tr_in(std::string_view context, std::string_view key);

// The same text for widgets that take a C string: searches the category table
// before the main table and returns either table data or `key` itself.
const char* tr_text(const char* key);

// The translation with its numbered placeholders {0}, {1}, ... filled in.
// "{{" and "}}" write one brace; anything that is not a placeholder (an index
// beyond the arguments, "{x}", "{-1}", an unclosed brace) stays as written.
std::string tr_format_args(std::string_view key, const std::string_view* args, std::size_t count);

template <typename... Args>
std::string tr_format(std::string_view key, const Args&... args) {
  auto text = [](const auto& value) -> std::string {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(value));
    } else {
      return fmt::to_string(value);
    }
  };
  const std::string texts[sizeof...(Args) + 1] = {text(args)..., std::string()};
  std::string_view views[sizeof...(Args) + 1];
  for (std::size_t i = 0; i < sizeof...(Args); ++i) views[i] = texts[i];
  return tr_format_args(key, views, sizeof...(Args));
}

// Fills placeholders of an already translated template (tr_format without the lookup).
std::string fill_placeholders(std::string_view pattern, const std::string_view* args,
                              std::size_t count);

}  // namespace dorvek
