/*
 * Chooses a document's display name by trying its sources in order and returning the first that
 * passes its checks. The kind, which document_kind_of takes from the file extension, steers the
 * choice: a family kind rules out the project name, and having no kind rules out the file stem.
 * Letter case is ignored for ASCII only, so results do not depend on the locale.
 */
#include "src/model/document_name.hpp"

#include <array>
#include <filesystem>

#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// The size test must come first, as the subtraction would wrap round for a text shorter than the
// suffix.
bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ascii_nocase(text.substr(text.size() - suffix.size()), suffix);
}

// The values Revit's templates give the project name parameter, which most
// projects never change: the parameter's own name in the template's language.
constexpr std::array<std::string_view, 2> kPlaceholderProjectNames = {"Project Name",
                                                                      "Projektname"};

bool is_family_kind(const std::optional<std::string>& kind) {
  return kind && (*kind == "rfa" || *kind == "rft");
}

}  // namespace

bool is_placeholder_project_name(std::string_view name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  for (std::string_view placeholder : kPlaceholderProjectNames)
    if (equals_ascii_nocase(trimmed, placeholder)) return true;
  return false;
}

std::optional<std::string> document_kind_of(std::string_view name) {
  for (std::string_view kind : {"rvt", "rfa", "rte", "rft"}) {
    // More than four characters are needed, so "a.rvt" has a kind and a bare ".rvt" has none. The
    // kind is returned in lower case whatever the name uses, which is_family_kind relies on.
    if (name.size() > 4 && name[name.size() - 4] == '.' && ends_with_ascii_nocase(name, kind))
      return std::string(kind);
  }
  return std::nullopt;
}

std::string document_display_name(const std::optional<std::string>& project_info_name,
                                  const std::optional<std::string>& project_name,
                                  const std::optional<std::string>& kind, std::string_view given) {
  // Trimming serves the tests only; the name is returned with its own spaces.
  if (project_info_name && !trim_unicode_whitespace(*project_info_name).empty() &&
      !is_placeholder_project_name(*project_info_name))
    return *project_info_name;
  if (project_name && !is_family_kind(kind)) {
    const std::string& name = *project_name;
    if (!trim_unicode_whitespace(name).empty() && name.find_first_of("/\\") == std::string::npos &&
        !ends_with_ascii_nocase(name, ".rvt"))
      return name;
  }
  if (kind) {
    const std::filesystem::path path{std::string(given)};
    const std::string stem = path.stem().string();
    // A file name may hold bytes that are not UTF-8, so the stem and then the whole last component
    // are checked before use. Only the last extension goes: "a.b.rvt" gives "a.b".
    if (!stem.empty() && is_valid_utf8(stem)) return stem;
    const std::string last = path.filename().string();
    if (!last.empty() && is_valid_utf8(last)) return last;
  }
  return std::string(given);
}

}  // namespace dorvek
