/*
 * Replaces the parts of paths in a text that point to a user, an internal folder or a project with
 * fixed placeholders. redact_path runs the user folder step first and then its own steps in turn,
 * so each one searches the text as the earlier ones left it.
 */
#include "quelmar/schema/redact.hpp"

#include <array>

namespace quelmar {

std::string redact_user_folder(std::string_view text) {
  std::string out(text);
  for (const std::string_view marker : {"\\Users\\", "/Users/"}) {
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t name = at + marker.size();
    const std::size_t separator = out.find_first_of("/\\", name);
    if (separator == std::string::npos) continue;
    // Only the segment between the separators is replaced, so "/Users/me/a.rvt" keeps "/Users/"
    // and "/a.rvt".
    out.replace(name, separator - name, "<redacted>");
  }
  return out;
}

std::string redact_path(std::string_view text) {
  std::string out = redact_user_folder(text);

  constexpr std::string_view cloud = "OneDrive - Autodesk";
  if (const std::size_t at = out.find(cloud); at != std::string::npos) {
    std::string redacted = out.substr(0, at) + "<redacted autodesk internal path>";
    // The extensions are tried in this order, and the text after the first one found is kept.
    for (const std::string_view extension : {".txt", ".rfa", ".rvt"}) {
      if (const std::size_t end = out.find(extension, at); end != std::string::npos) {
        redacted += out.substr(end + extension.size());
        break;
      }
    }
    out = std::move(redacted);
  }

  for (const std::string_view prefix : {"F:\\Ship", "F:/Ship", "D:\\build", "D:/build"}) {
    if (const std::size_t at = out.find(prefix); at != std::string::npos)
      out = out.substr(0, at) + "<redacted build-server path>";
  }

  constexpr std::string_view project = "Revit - ";
  std::string result;
  result.reserve(out.size());
  std::size_t pos = 0;
  for (std::size_t at = out.find(project, pos); at != std::string::npos;
       at = out.find(project, pos)) {
    const std::size_t digits_start = at + project.size();
    result.append(out, pos, digits_start - pos);
    std::size_t digits_end = digits_start;
    while (digits_end < out.size() && out[digits_end] >= '0' && out[digits_end] <= '9')
      ++digits_end;
    // Three or more digits count as a project number, and the rest of that path segment goes with
    // them: "Revit - 12345 Tower/a.rvt" keeps "Revit - " and "/a.rvt". After fewer digits, as in
    // "Revit - 24", the text stays.
    if (digits_end - digits_start >= 3) {
      std::size_t separator = out.find_first_of("/\\", digits_start);
      if (separator == std::string::npos) separator = out.size();
      result += "<redacted project id>";
      pos = separator;
    } else {
      pos = digits_start;
    }
  }
  result.append(out, pos, std::string::npos);
  return result;
}

}  // namespace quelmar
