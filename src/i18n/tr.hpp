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

// A value that is not a text as tr_format fills it in, written as fmt's
// "{}" writes it. Defined in tr.cpp: about 400 units translate messages, and
// each would otherwise parse fmt's formatting code and generate it anew for
// every type it fills in.
std::string tr_value_text(long long value);
std::string tr_value_text(unsigned long long value);
std::string tr_value_text(float value);
std::string tr_value_text(double value);
std::string tr_value_text(long double value);
std::string tr_value_text(bool value);
std::string tr_value_text(char value);

template <typename... Args>
std::string tr_format(std::string_view key, const Args&... args) {
  auto text = [](const auto& value) -> std::string {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> ||
                         std::is_floating_point_v<T>) {
      return tr_value_text(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return tr_value_text(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
      return tr_value_text(static_cast<unsigned long long>(value));
    } else {
      static_assert(std::is_integral_v<T>, "tr_format fills in texts, numbers and characters");
      return {};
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
